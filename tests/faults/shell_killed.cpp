// SPDX-License-Identifier: GPL-3.0-or-later
// A whole session of the shell core, through its handlers, killed with SIGKILL before each of its
// file operations in turn: start-up, the administrator's login with the journal reminder, a
// registration and its answers, a refused login, a user's right answer, a missed answer, the
// annulment, shutdown. The next start must take the folder over, lose nothing the session had
// finished (journal entries, log lines, the question file) and log nothing twice; its shutdown
// must leave the folder at rest with no stray file. A second pass kills the recovering start
// itself at each of its operations, for a spread of first kill points.

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <set>

#include "InMemory.h"
#include "KillSwitch.h"
#include "ShellRig.h"
#include "runtime/Convert.h"
#include "shell/SealedFolder.h"
#include "shell/Warnings.h"

namespace fs = std::filesystem;
namespace files = varnel::files;
using testing_support::folderEntries;
using testing_support::kAtRestFiles;
using testing_support::kMismatch;
using testing_support::kRecovered;
using testing_support::ShellRig;
using varnel::Field;
using varnel::kAdminSlot;

namespace {

using varnel::Warning;
using varnel::warningText;

const std::string kRotated = warningText(Warning::KeyChanged);
const std::string kRegistered = warningText(Warning::UserAdded, "anna", 0);
const std::string kRefused = warningText(Warning::AccessDenied, "nobody");
const std::string kMissed = warningText(Warning::MissedAnswer, "anna");
const std::string kWrong = warningText(Warning::WrongAnswer, "anna");
const std::string kAnnulled = warningText(Warning::Annulled, "anna");

// The steps of the session, in order, one letter each.
enum Step : char {
    Started = 'S',    // start-up (with a key rotation when the key has expired)
    AdminIn = 'A',    // the administrator's login, its reminder saved in the journal
    Registered = 'R', // slot 0 registered for anna
    Answered = 'Q',   // anna's answers to her control questions stored
    LoggedOut = 'O',  // back to the login pane
    Refused = 'X',    // a login refused and logged
    Working = 'U',    // anna logged in and answered right
    Missed = 'M',     // the next question not answered in time
    Annulled = 'N',   // a wrong answer, the second failure: anna annulled
    Closed = 'C',     // shutdown
};
const std::string kAllSteps = "SARQOXUMNC";

void login(ShellRig& rig, const std::string& name, const std::string& password)
{
    rig.ui.setText(Field::Edit_login, name);
    rig.ui.setText(Field::MaskEdit_password, password);
    rig.shell.Button_okClick();
}

void answer(ShellRig& rig, const std::string& text)
{
    rig.ui.setText(Field::Edit_AuA, text);
    rig.shell.Button_AuOkClick();
}

void session(ShellRig& rig, const std::function<void(char)>& mark)
{
    rig.timer.setHandler([&rig] { rig.shell.Timer1Timer(); });
    rig.shell.FormCreate();
    mark(Started);
    login(rig, "Admin", testing_support::kAdminPassword);
    mark(AdminIn);
    rig.ui.setTabIndex(0);
    rig.shell.TabControl1Change();
    rig.ui.setText(Field::Edit_name, "anna");
    rig.ui.setText(Field::MaskEdit_pas, "secret1");
    for (int letter = 0; letter < 5; ++letter)
        rig.ui.setRightChecked(letter, letter == 0 || letter == 2);
    rig.shell.Button_changeClick();
    mark(Registered);
    rig.ui.setText(Field::Edit_q1, "a1");
    rig.ui.setText(Field::Edit_q2, "a2");
    rig.ui.setText(Field::Edit_q3, "a3");
    rig.shell.Button_qClick();
    mark(Answered);
    rig.shell.Button_logClick();
    mark(LoggedOut);
    login(rig, "nobody", "x");
    mark(Refused);
    login(rig, "anna", "secret1");
    answer(rig, rig.shell.state().ExpectedAnswer);
    mark(Working);
    rig.timer.advance(varnel::QuestionTimer::kPausePhase);
    rig.timer.advance(varnel::QuestionTimer::kAnswerPhase);
    mark(Missed);
    login(rig, "anna", "secret1");
    answer(rig, rig.shell.state().ExpectedAnswer + "?");
    mark(Annulled);
    rig.shell.FormClose();
    mark(Closed);
}

bool has(const std::string& steps, Step step)
{
    return steps.find(step) != std::string::npos;
}

// The step that was running when the process died.
char inProgress(const std::string& steps)
{
    return steps.size() < kAllSteps.size() ? kAllSteps[steps.size()] : '\0';
}

struct Setting {
    const char* name;
    runtime::DateTime clock;
    bool rotates;
};

// What a test's listing shows for a setting.
void PrintTo(const Setting& setting, std::ostream* out)
{
    *out << setting.name;
}

const Setting kSettings[] = {
    {"a day after provisioning", testing_support::kProvisionedAt + 1, false},
    {"the key expired", testing_support::kProvisionedAt + 11, true},
};

// A new run of the shell over the rig's folder, with fakes of its own.
class NextRun {
public:
    NextRun(ShellRig& rig) : m_rig(rig), shell(rig.ui, rig.timer, rig.services()) {}
    ShellRig& m_rig;
    varnel::Shell shell;
};

// Everything that the killed session had finished is there, nothing twice.
void expectNothingLost(ShellRig& rig, const varnel::Journal& journal, const std::string& steps,
                       const Setting& setting, int unfinishedRuns)
{
    SCOPED_TRACE("finished steps '" + steps + "'");
    const char running = inProgress(steps);
    const auto lines = rig.warnLines();
    const auto count = [&](const std::string& text) {
        int n = 0;
        for (const auto& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    };
    for (const std::string& text :
         {kRotated, kMismatch, kRegistered, kRefused, kMissed, kWrong, kAnnulled})
        EXPECT_LE(count(text), 1) << "logged twice:" << text;
    // Each start that found a run unfinished says so once.
    EXPECT_LE(count(kRecovered), unfinishedRuns);
    EXPECT_EQ(count(kMismatch), 0);

    EXPECT_EQ(journal.password(kAdminSlot), testing_support::kAdminPassword)
        << "sealed and unsealed under one key";
    if (setting.rotates && has(steps, Started)) {
        EXPECT_EQ(count(kRotated), 1);
        EXPECT_EQ(journal.keyExpiry(kAdminSlot), runtime::dateTimeToStr(setting.clock + 10));
    }
    if (has(steps, AdminIn)) {
        EXPECT_EQ(journal.reminderDate(kAdminSlot), runtime::dateTimeToStr(setting.clock + 2));
    }

    const std::string slotLogin = journal.login(0);
    if (has(steps, Annulled)) {
        EXPECT_EQ(slotLogin, "");
        EXPECT_EQ(journal.right(0, 0), "0");
    } else if (has(steps, Registered)) {
        // An annulment that was cut off may or may not have reached the disk.
        if (running == Annulled) {
            EXPECT_TRUE(slotLogin == "anna" || slotLogin == "") << slotLogin;
        } else {
            EXPECT_EQ(slotLogin, "anna");
        }
        if (slotLogin == "anna") {
            EXPECT_EQ(journal.password(0), "secret1");
            EXPECT_EQ(journal.right(0, 2), "1");
        }
    } else if (running != Registered) {
        EXPECT_EQ(slotLogin, "");
    }
    if (has(steps, Registered)) {
        EXPECT_EQ(count(kRegistered), 1);
    }
    if (has(steps, Answered)) {
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(journal.answer(0, q), "a" + std::to_string(q + 1));
    }
    if (has(steps, Refused)) {
        EXPECT_EQ(count(kRefused), 1);
    }
    if (has(steps, Missed)) {
        EXPECT_EQ(count(kMissed), 1);
    }
    if (has(steps, Annulled)) {
        EXPECT_EQ(count(kWrong), 1);
        EXPECT_EQ(count(kAnnulled), 1);
    }

    EXPECT_EQ(rig.questLines(), testing_support::questFileLines());
}

// The working directory holds the service folder, the working folders and their ".hidden" list.
void expectNoStrayFile(const ShellRig& rig)
{
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    for (const std::string& name : folderEntries(rig.dir.path())) {
        EXPECT_TRUE((std::set<std::string>{"Sh", "A", "B", "C", "D", "E", ".hidden"}).count(name))
            << name;
    }
}

// Starts again after a killed session; checks, closes, and starts and closes once more.
void recoverAndCheck(ShellRig& rig, const std::string& steps, const Setting& setting,
                     int unfinishedRuns = 1)
{
    NextRun next(rig);
    ASSERT_EQ(testing_support::errorOf([&] { next.shell.FormCreate(); }), "<no error>")
        << "after steps '" << steps << "'";
    expectNothingLost(rig, next.shell.state().XMLDocument1, steps, setting, unfinishedRuns);
    const std::string journal = testing_support::readFile(rig.at(files::Journal));
    const int recovered = rig.warnLinesWith(kRecovered);
    ASSERT_EQ(testing_support::errorOf([&] { next.shell.FormClose(); }), "<no error>");
    expectNoStrayFile(rig);

    NextRun third(rig);
    ASSERT_EQ(testing_support::errorOf([&] { third.shell.FormCreate(); }), "<no error>");
    EXPECT_EQ(testing_support::readFile(rig.at(files::Journal)), journal)
        << "a clean restart changes nothing";
    EXPECT_EQ(rig.warnLinesWith(kRecovered), recovered);
    EXPECT_EQ(rig.warnLinesWith(kMismatch), 0);
    third.shell.FormClose();
}

// Kill point k of the whole session in a fresh folder.
kill_switch::ChildRun killSession(ShellRig& rig, long k, bool torn)
{
    rig.newKeys = {"111111111111111"};
    auto run = kill_switch::runChild(k, torn, [&](const auto& mark) { session(rig, mark); });
    rig.newKeys = {"222222222222222"};
    return run;
}

// The operations of the whole session, one letter of kind each.
std::string operationKinds(const Setting& setting)
{
    ShellRig rig(setting.clock);
    const auto whole = killSession(rig, 0, false);
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.steps, kAllSteps);
    EXPECT_EQ(whole.kinds.size(), static_cast<std::size_t>(whole.operations));
    return whole.kinds;
}

class KilledSession : public testing::TestWithParam<Setting> {};

TEST_P(KilledSession, AtEveryFileOperationNothingFinishedIsLost)
{
    const Setting& setting = GetParam();
    const std::string kinds = operationKinds(setting);
    const auto total = static_cast<long>(kinds.size());
    ASSERT_GT(total, 50);
    int tried = 0;
    for (const bool torn : {false, true}) {
        for (long k = 1; k <= total; ++k) {
            // Half a write differs from none only where the operation is a write.
            if (torn && kinds[static_cast<std::size_t>(k - 1)] != 'w')
                continue;
            SCOPED_TRACE(std::string(torn ? "torn write, " : "") + "killed before operation " +
                         std::to_string(k) + " of " + std::to_string(total));
            ShellRig rig(setting.clock);
            const auto run = killSession(rig, k, torn);
            ASSERT_TRUE(run.killed) << run.error;
            recoverAndCheck(rig, run.steps, setting);
            ++tried;
            if (HasFatalFailure())
                return;
        }
    }
    std::printf("[ figures ] %s: %d kill points over %ld file operations, each recovered\n",
                setting.name, tried, total);
}

// Copies the working directory aside and back, to kill the same recovery again and again.
void copyFolder(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

TEST_P(KilledSession, ARecoveryKilledInItsTurnStillLosesNothing)
{
    const Setting& setting = GetParam();
    const auto total = static_cast<long>(operationKinds(setting).size());
    // First kills spread over the session: in start-up, in the work, in the shutdown.
    constexpr int kFirstKills = 5;
    int tried = 0;
    for (int i = 1; i <= kFirstKills; ++i) {
        const long k = total * i / (kFirstKills + 1);
        ShellRig rig(setting.clock);
        const auto first = killSession(rig, k, false);
        ASSERT_TRUE(first.killed);
        const testing_support::TempDir savedCopy;
        const fs::path saved = savedCopy / "after-first-kill";
        copyFolder(rig.dir.path(), saved);

        const auto recovery = [&](const auto& mark) {
            NextRun next(rig);
            next.shell.FormCreate();
            mark(Started);
            next.shell.FormClose();
        };
        const auto whole = kill_switch::runChild(0, false, recovery);
        ASSERT_EQ(whole.error, "");
        for (long j = 1; j <= whole.operations; ++j) {
            SCOPED_TRACE("session killed before operation " + std::to_string(k) +
                         ", its recovery before " + std::to_string(j) + " of " +
                         std::to_string(whole.operations));
            copyFolder(saved, rig.dir.path());
            const auto second = kill_switch::runChild(j, false, recovery);
            ASSERT_TRUE(second.killed) << second.error;
            recoverAndCheck(rig, first.steps, setting, 2);
            ++tried;
            if (HasFatalFailure())
                break;
        }
        if (HasFatalFailure())
            return;
    }
    std::printf("[ figures ] %s: %d kill points of a killed recovery, each recovered\n",
                setting.name, tried);
}

// varnel-init --reset-admin killed before each of its file operations in turn: the folder stays
// one that --verify finds in order, the next start logs no mismatch, and the log never says that
// the password was replaced while the journal holds the old one.
TEST(KilledReset, AtEveryFileOperationTheFolderStaysInOrder)
{
    const std::string kReset(varnel::warningText(varnel::Warning::AdminReset));
    const std::string kNewPassword = "Fresh123";
    const auto reset = [&](const fs::path& dir) {
        return [dir, kNewPassword](const std::function<void(char)>& mark) {
            testing_support::ManualClock clock(testing_support::kProvisionedAt);
            varnel::SealedFolder(dir).resetAdminPassword(kNewPassword, clock);
            mark('R');
        };
    };
    long operations = 0;
    {
        ShellRig rig;
        const auto whole = kill_switch::runChild(0, false, reset(rig.dir.path()));
        ASSERT_EQ(whole.error, "");
        operations = whole.operations;
        rig.start();
        EXPECT_EQ(rig.journal().password(kAdminSlot), kNewPassword);
        EXPECT_EQ(rig.warnLinesWith(kReset), 1);
        EXPECT_EQ(rig.warnLinesWith(kMismatch), 0);
        rig.close();
    }
    ASSERT_GT(operations, 6);
    for (long n = 1; n <= operations; ++n) {
        SCOPED_TRACE("killed before operation " + std::to_string(n));
        ShellRig rig;
        const auto run = kill_switch::runChild(n, false, reset(rig.dir.path()));
        ASSERT_TRUE(run.killed) << run.error;
        std::string findings;
        for (const auto& finding : varnel::SealedFolder(rig.dir.path()).verify())
            findings += finding.file + ": " + finding.what + "\n";
        EXPECT_EQ(findings, "");
        ASSERT_EQ(testing_support::errorOf([&] { rig.start(); }), "<no error>");
        EXPECT_EQ(rig.warnLinesWith(kMismatch), 0);
        const std::string password = rig.journal().password(kAdminSlot);
        EXPECT_TRUE(password == kNewPassword || password == testing_support::kAdminPassword);
        // The line only once the new journal stands (as the shell's own events are logged after
        // their save): never for a password that still works; a kill between the two loses it.
        EXPECT_LE(rig.warnLinesWith(kReset), password == kNewPassword ? 1 : 0);
        rig.close();
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        if (HasFailure())
            break;
    }
    std::printf("[ figures ] --reset-admin: %ld kill points, each left the folder in order\n",
                operations);
}

INSTANTIATE_TEST_SUITE_P(Settings, KilledSession, testing::ValuesIn(kSettings),
                         [](const auto& info) {
                             return info.param.rotates ? "KeyExpired" : "KeyValid";
                         });

} // namespace
