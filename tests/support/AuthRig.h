// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A shell in its working state for the login, answer and question tests: a folder made by
// provisioning, its journal filled with the test's users by an earlier run of the shell, and the
// shell's own start-up run over it; the fakes, and the timer wired to Timer1Timer the way the
// window wires it (every expiry under the guard).

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FakeShellUi.h"
#include "Fakes.h"
#include "ManualQuestionTimer.h"
#include "ShellConstants.h"
#include "ShellFolder.h"
#include "TempDir.h"
#include "WarnLog.h"
#include "runtime/DateTime.h"
#include "runtime/FolderAttributes.h"
#include "runtime/Messages.h"
#include "runtime/Random.h"
#include "runtime/TextFile.h"
#include "shell/Journal.h"
#include "shell/Provisioning.h"
#include "shell/QuestionTimer.h"
#include "shell/ServiceFiles.h"
#include "shell/Shell.h"

namespace auth_test {

// One two-second step of the clock.
constexpr runtime::DateTime kClockStep = 2.0 / 86400.0;

struct User {
    std::string login;
    std::string password;
    std::string date_f = "29.12.2026 12:00:00";
    std::array<std::string, 3> ask{"1", "2", "3"};
    std::array<std::string, 3> ans{"ответ один", "ответ два", "ответ три"};
    std::array<std::string, 5> rights{"1", "1", "1", "1", "1"};
};

// The ordinary user of most tests: login ivanov, password secret1, answers a1, a2, a3.
inline User ivanov()
{
    User u;
    u.login = "ivanov";
    u.password = "secret1";
    u.ans = {"a1", "a2", "a3"};
    return u;
}

// A folder provisioned as every test folder (testing_support::ShellFolderRig) with the shell on
// top, started by start().
class AuthRig : public testing_support::ShellFolderRig {
public:
    // Puts a user into a slot of the journal; call before start().
    void setUser(int slot, const User& user) { m_users.at(slot) = user; }
    void setAdmin(const std::string& password, const std::string& dateJ)
    {
        m_adminPassword = password;
        m_adminDateJ = dateJ;
    }

    // Replaces the first `from` of the sealed journal by `to` (a missing attribute, say), after the
    // users are in; call before start().
    void editJournalFile(const std::string& from, const std::string& to)
    {
        m_edits.emplace_back(from, to);
    }

    // The working state after start-up: the journal loaded, the log open, the folders hidden,
    // the counters 0. The users and edits go in through a run of the shell that ends with its
    // shutdown, so the start-up under test finds the folder at rest and its signatures matching.
    void start()
    {
        fillJournal();
        shell = std::make_unique<varnel::Shell>(ui, timer, folderServices());
        shell->FormCreate();
        timer.setHandler([this] { guarded([this] { shell->Timer1Timer(); }); });
    }
    // A handler as the window runs it: errors end up in the error box.
    template <class Handler>
    void guarded(Handler&& handler)
    {
        runtime::guarded(messages, std::forward<Handler>(handler));
    }

    void login(const std::string& login, const std::string& password)
    {
        ui.setText(varnel::Field::Edit_login, login);
        ui.setText(varnel::Field::MaskEdit_password, password);
        guarded([this] { shell->Button_okClick(); });
    }
    void answer(const std::string& text)
    {
        ui.setText(varnel::Field::Edit_AuA, text);
        guarded([this] { shell->Button_AuOkClick(); });
    }
    void answerRight() { answer(shell->state().ExpectedAnswer); }
    void answerWrong() { answer(shell->state().ExpectedAnswer + "?"); }

    // The warnings log's lines so far, without their line ends.
    std::vector<std::string> warnLines() const
    {
        // An unterminated tail counts too, so a test sees it.
        return testing_support::crlfLines(testing_support::readFile(dir / varnel::files::Warn));
    }
    // A warnings-log line as the shell writes it at the clock's reading.
    std::string line(varnel::Warning event, std::string_view value = {}, int slot = 0) const
    {
        return testing_support::warnLine(clock.value, event, value, slot);
    }

    varnel::Journal diskJournal() const
    {
        varnel::Journal journal;
        journal.load(dir / varnel::files::Journal);
        return journal;
    }
    std::string journalText() const
    {
        return testing_support::readFile(dir / varnel::files::Journal);
    }
    varnel::Journal& journal() { return shell->state().XMLDocument1; }

    bool hidden(const char* folder) const { return runtime::isFolderHidden(dir / folder); }

    testing_support::FakeShellUi ui;
    testing_support::ManualQuestionTimer timer;
    std::unique_ptr<varnel::Shell> shell;

private:
    void fillJournal()
    {
        testing_support::FakeShellUi runUi;
        testing_support::ManualQuestionTimer runTimer;
        testing_support::ManualClock runClock{testing_support::kProvisionedAt};
        testing_support::ScriptedRandom runRandom;
        testing_support::RecordingMessages runMessages;
        varnel::Shell run(
            runUi, runTimer,
            testing_support::shellServices(runClock, runRandom, runMessages, dir.path()));
        run.FormCreate();
        varnel::Journal& j = run.state().XMLDocument1;
        for (int slot = 0; slot < varnel::kUserSlots; ++slot) {
            if (!m_users.at(slot))
                continue;
            const User& u = *m_users.at(slot);
            testing_support::fillUserSlot(j, slot,
                                          {u.login, u.password,
                                           runtime::dateTimeToStr(testing_support::kProvisionedAt),
                                           u.date_f, u.ask, u.ans, u.rights});
        }
        j.setPassword(varnel::kAdminSlot, m_adminPassword);
        j.setReminderDate(varnel::kAdminSlot, m_adminDateJ);
        run.saveJournal();
        run.FormClose();
        for (const auto& [from, to] : m_edits)
            testing_support::editSealedJournal(dir.path(), from, to);
    }

    // The slots given by setUser; the others stay as provisioning leaves them.
    std::array<std::optional<User>, 4> m_users;
    std::string m_adminPassword = testing_support::kAdminPassword;
    std::string m_adminDateJ = "23.12.2026 12:00:00";
    std::vector<std::pair<std::string, std::string>> m_edits;
};

} // namespace auth_test
