// SPDX-License-Identifier: GPL-3.0-or-later
// The administration page on fakes: viewing a slot, registering it, and storing the answers to
// the control questions. The shell runs on a journal written here, so every slot holds known
// values.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FakeShellUi.h"
#include "Fakes.h"
#include "ManualQuestionTimer.h"
#include "ShellFolder.h"
#include "TempDir.h"
#include "WarnLog.h"
#include "runtime/DateTime.h"
#include "runtime/Messages.h"
#include "runtime/TextFile.h"
#include "shell/Journal.h"
#include "shell/ServiceFiles.h"
#include "shell/Shell.h"
#include "shell/Warnings.h"

namespace {

using testing_support::FakeShellUi;
using testing_support::kProvisionedAt;
using testing_support::readFile;
using testing_support::RecordingMessages;
using testing_support::ScriptedRandom;
using testing_support::TempDir;
using testing_support::writeFile;
using varnel::Field;
using varnel::Pane;

// A clock that gives the next of its readings each time, then repeats the last.
class SteppingClock final : public runtime::Clock {
public:
    explicit SteppingClock(std::vector<runtime::DateTime> readings) { set(std::move(readings)); }
    void set(std::vector<runtime::DateTime> readings)
    {
        m_readings.assign(readings.begin(), readings.end());
    }
    runtime::DateTime now() override
    {
        const runtime::DateTime value = m_readings.front();
        if (m_readings.size() > 1)
            m_readings.pop_front();
        return value;
    }

private:
    std::deque<runtime::DateTime> m_readings;
};

// Slot 0 a registered user (rights A and C), slot 1 with every right, slot 2 expired with an
// empty right A, slot 3 annulled; then the administrator and the rights list.
const char* const kJournal =
    "<Journals>\r\n"
    "\t<Users>\r\n"
    "\t\t<User login=\"ivanov\" password=\"secret1\" date=\"01.12.2026 10:00:00\" "
    "date_f=\"09.12.2026 10:00:00\">\r\n"
    "\t\t\t<Q Ask=\"1\" Ans=\"старый 1\" />\r\n"
    "\t\t\t<Q Ask=\"2\" Ans=\"старый 2\" />\r\n"
    "\t\t\t<Q Ask=\"3\" Ans=\"старый 3\" />\r\n"
    "\t\t</User>\r\n"
    "\t\t<User login=\"petrov\" password=\"qwerty\" date=\"02.12.2026 11:30:00\" "
    "date_f=\"10.12.2026 11:30:00\">\r\n"
    "\t\t\t<Q Ask=\"4\" Ans=\"p1\" />\r\n"
    "\t\t\t<Q Ask=\"5\" Ans=\"p2\" />\r\n"
    "\t\t\t<Q Ask=\"6\" Ans=\"p3\" />\r\n"
    "\t\t</User>\r\n"
    "\t\t<User login=\"sidorov\" password=\"Время действия вышло\" date=\"01.11.2026\" "
    "date_f=\"09.11.2026\">\r\n"
    "\t\t\t<Q Ask=\"1\" Ans=\"s1\" />\r\n"
    "\t\t\t<Q Ask=\"1\" Ans=\"s2\" />\r\n"
    "\t\t\t<Q Ask=\"1\" Ans=\"s3\" />\r\n"
    "\t\t</User>\r\n"
    "\t\t<User login=\"\" password=\"\" date=\"0\" date_f=\"0\">\r\n"
    "\t\t\t<Q Ask=\"2\" Ans=\"\" />\r\n"
    "\t\t\t<Q Ask=\"2\" Ans=\"\" />\r\n"
    "\t\t\t<Q Ask=\"2\" Ans=\"\" />\r\n"
    "\t\t</User>\r\n"
    "\t\t<User login=\"Admin\" password=\"adminpass\" date_j=\"0\" date_k=\"31.12.2026\" />\r\n"
    "\t</Users>\r\n"
    "\t<Rights>\r\n"
    "\t\t<R A=\"1\" B=\"0\" C=\"1\" D=\"0\" E=\"0\" />\r\n"
    "\t\t<R A=\"1\" B=\"1\" C=\"1\" D=\"1\" E=\"1\" />\r\n"
    "\t\t<R A=\"\" B=\"0\" C=\"0\" D=\"yes\" E=\"0\" />\r\n"
    "\t\t<R A=\"0\" B=\"0\" C=\"0\" D=\"0\" E=\"0\" />\r\n"
    "\t</Rights>\r\n"
    "</Journals>\r\n";

// "7" then questions 1 to 6 on lines 2 to 7.
const char* const kQuestions =
    "7\r\nВопрос 1\r\nВопрос 2\r\nВопрос 3\r\nВопрос 4\r\nВопрос 5\r\nВопрос 6\r\n";

class AdminPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / varnel::files::Sh);
        writeFile(m_dir / varnel::files::Journal, kJournal);
        writeFile(m_dir / varnel::files::Quest, kQuestions);
        writeFile(m_dir / varnel::files::Warn, "");
        m_shell = std::make_unique<varnel::Shell>(
            m_ui, m_timer,
            testing_support::shellServices(m_clock, m_random, m_messages, m_dir.path()));
        auto& state = m_shell->state();
        state.JournalPath = varnel::files::Journal;
        state.QuestFile = varnel::files::Quest;
        state.WarnLog = runtime::LogWriter::append(m_dir / varnel::files::Warn);
        state.XMLDocument1.load(m_dir / varnel::files::Journal);
        // The page as the administrator's login leaves it.
        m_ui.setPaneShown(Pane::Login, false);
        m_ui.setPaneShown(Pane::Admin, true);
        m_ui.tab = -1;
    }

    // Runs a handler as the window does: an error ends it and goes to the error box.
    void run(void (varnel::Shell::*handler)())
    {
        runtime::guarded(m_messages, [&] { (m_shell.get()->*handler)(); });
    }
    void selectTab(int index)
    {
        m_ui.tab = index;
        run(&varnel::Shell::TabControl1Change);
    }

    const varnel::Journal& journal() const { return m_shell->state().XMLDocument1; }
    // The journal file on disk.
    varnel::Journal savedJournal() const
    {
        varnel::Journal onDisk;
        onDisk.load(m_dir / varnel::files::Journal);
        return onDisk;
    }
    std::string journalFile() const { return readFile(m_dir / varnel::files::Journal); }
    std::string warnLog() const { return readFile(m_dir / varnel::files::Warn); }
    long warnLines() const
    {
        const std::string log = warnLog();
        return std::count(log.begin(), log.end(), '\n');
    }
    std::array<bool, 5> rights() const { return m_ui.rights; }

    TempDir m_dir;
    FakeShellUi m_ui;
    testing_support::ManualQuestionTimer m_timer;
    SteppingClock m_clock{{kProvisionedAt}};
    ScriptedRandom m_random;
    RecordingMessages m_messages;
    std::unique_ptr<varnel::Shell> m_shell;
};

// ---- Viewing a slot ----

struct ShownSlot {
    int slot;
    const char* name;
    const char* password;
    const char* date;
    const char* expiry;
    std::array<bool, 5> rights;
};

class AdminViewSlot : public AdminPage, public ::testing::WithParamInterface<ShownSlot> {};

TEST_P(AdminViewSlot, ShowsTheSlotOfTheChosenTab)
{
    const ShownSlot& expected = GetParam();
    selectTab(expected.slot);
    EXPECT_TRUE(m_messages.errors.empty());
    EXPECT_EQ(m_ui.text(Field::Edit_name), expected.name);
    EXPECT_EQ(m_ui.text(Field::MaskEdit_pas), expected.password);
    EXPECT_EQ(m_ui.text(Field::Edit_date), expected.date);
    EXPECT_EQ(m_ui.text(Field::Edit_expiry), expected.expiry);
    EXPECT_EQ(rights(), expected.rights);
    EXPECT_TRUE(m_ui.slotEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Slots, AdminViewSlot,
    ::testing::Values(
        // "1" granted, "0" withheld.
        ShownSlot{0,
                  "ivanov",
                  "secret1",
                  "01.12.2026 10:00:00",
                  "09.12.2026 10:00:00",
                  {true, false, true, false, false}},
        ShownSlot{1,
                  "petrov",
                  "qwerty",
                  "02.12.2026 11:30:00",
                  "10.12.2026 11:30:00",
                  {true, true, true, true, true}},
        // Expired: the field shows no password, not the marker; an empty or odd right counts as
        // granted.
        ShownSlot{2, "sidorov", "", "01.11.2026", "09.11.2026", {true, false, false, true, false}},
        // Annulled.
        ShownSlot{3, "", "", "0", "0", {false, false, false, false, false}}),
    [](const auto& info) { return "Slot" + std::to_string(info.param.slot); });

TEST_F(AdminPage, ChoosingAnotherTabReplacesEveryField)
{
    selectTab(1);
    ASSERT_EQ(rights(), (std::array<bool, 5>{true, true, true, true, true}));
    selectTab(0);
    EXPECT_EQ(m_ui.text(Field::Edit_name), "ivanov");
    EXPECT_EQ(m_ui.text(Field::MaskEdit_pas), "secret1");
    EXPECT_EQ(rights(), (std::array<bool, 5>{true, false, true, false, false}));
}

// Values typed for the shown slot and not applied are not dropped by choosing another slot, nor
// by leaving the page, without asking; staying keeps them, and their slot's tab.
struct EditCase {
    const char* what;
    int slot;
    void (*edit)(FakeShellUi&);
    bool asked;
};

class AdminUnappliedEdits : public AdminPage, public ::testing::WithParamInterface<EditCase> {};

TEST_P(AdminUnappliedEdits, AreAskedAboutBeforeAnotherSlotAndStayByDefault)
{
    const EditCase& c = GetParam();
    selectTab(c.slot);
    c.edit(m_ui);
    const std::string typedName = m_ui.text(Field::Edit_name);
    const std::string typedPassword = m_ui.text(Field::MaskEdit_pas);
    const int other = c.slot == 1 ? 0 : 1;

    selectTab(other);
    if (!c.asked) {
        EXPECT_TRUE(m_ui.dropQuestions.empty());
        EXPECT_EQ(m_ui.tabIndex(), other);
        EXPECT_EQ(m_ui.text(Field::Edit_name), journal().login(other));
        return;
    }
    ASSERT_EQ(m_ui.dropQuestions.size(), 1u);
    EXPECT_EQ(m_ui.dropQuestions.front(),
              "Изменения на вкладке «Пользователь " + std::to_string(c.slot + 1) +
                  "» не внесены кнопкой «Внести изменения». Перейти на вкладку «Пользователь " +
                  std::to_string(other + 1) + "» и отбросить их? [Отбросить и перейти]");
    EXPECT_EQ(m_ui.tabIndex(), c.slot);
    EXPECT_EQ(m_ui.text(Field::Edit_name), typedName);
    EXPECT_EQ(m_ui.text(Field::MaskEdit_pas), typedPassword);
    EXPECT_EQ(m_ui.focused, Field::Edit_name);

    // "Выход" asks too; staying keeps the window.
    run(&varnel::Shell::Button_closeClick);
    ASSERT_EQ(m_ui.dropQuestions.size(), 2u);
    EXPECT_NE(m_ui.dropQuestions.back().find("Уйти и отбросить их? [Отбросить и уйти]"),
              std::string::npos);
    EXPECT_EQ(m_ui.closeRequests, 0);

    // Dropped, the other slot is shown.
    m_ui.dropReplies = {true};
    selectTab(other);
    EXPECT_EQ(m_ui.tabIndex(), other);
    EXPECT_EQ(m_ui.text(Field::Edit_name), journal().login(other));
    EXPECT_EQ(m_ui.dropQuestions.size(), 3u);
    EXPECT_TRUE(m_messages.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, AdminUnappliedEdits,
    ::testing::Values(
        EditCase{"NothingTyped", 0, [](FakeShellUi&) {}, false},
        EditCase{"TheNameTyped", 0, [](FakeShellUi& ui) { ui.setText(Field::Edit_name, "new"); },
                 true},
        EditCase{"ThePasswordTyped", 1,
                 [](FakeShellUi& ui) { ui.setText(Field::MaskEdit_pas, "qwerty2"); }, true},
        EditCase{"ARightTicked", 0, [](FakeShellUi& ui) { ui.setRightChecked(1, true); }, true},
        EditCase{"TypedAndTypedBack", 0,
                 [](FakeShellUi& ui) {
                     ui.setText(Field::Edit_name, "x");
                     ui.setText(Field::Edit_name, "ivanov");
                 },
                 false},
        // The expired slot's empty password field is what it showed, not a change.
        EditCase{"AnExpiredSlotUntouched", 2, [](FakeShellUi&) {}, false},
        EditCase{"AnExpiredSlotGivenAPassword", 2,
                 [](FakeShellUi& ui) { ui.setText(Field::MaskEdit_pas, "новый пароль"); }, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AdminPage, AppliedValuesAndAHiddenPageAreNotAskedAbout)
{
    selectTab(0);
    m_ui.setText(Field::Edit_name, "smirnov");
    run(&varnel::Shell::Button_changeClick);
    m_ui.setText(Field::Edit_q1, "1");
    m_ui.setText(Field::Edit_q2, "2");
    m_ui.setText(Field::Edit_q3, "3");
    run(&varnel::Shell::Button_qClick);
    selectTab(1);
    EXPECT_TRUE(m_ui.dropQuestions.empty());
    EXPECT_EQ(m_ui.tabIndex(), 1);

    // Typed, and the page then put away: nothing is there to lose any more.
    m_ui.setText(Field::Edit_name, "typed");
    m_ui.setPaneShown(Pane::Admin, false);
    run(&varnel::Shell::Button_closeClick);
    EXPECT_TRUE(m_ui.dropQuestions.empty());
    EXPECT_EQ(m_ui.closeRequests, 1);
}

TEST_F(AdminPage, DoneSaysWhoIsStoredWhereAndUntilWhenThePasswordHolds)
{
    // Registered at 22.12.2026 0:00:04: valid until 30.12.2026 0:00:04.
    m_clock.set({46378.0 + 4.0 / 86400});
    selectTab(1);
    m_ui.setText(Field::Edit_name, "Пётр <b>");
    run(&varnel::Shell::Button_changeClick);
    EXPECT_EQ(m_ui.text(Field::Edit_expiry), "30.12.2026 0:00:04");
    EXPECT_EQ(m_ui.text(Field::Label_status), "");
    m_ui.setText(Field::Edit_q1, "1");
    m_ui.setText(Field::Edit_q2, "2");
    m_ui.setText(Field::Edit_q3, "3");
    run(&varnel::Shell::Button_qClick);
    ASSERT_TRUE(m_messages.errors.empty()) << m_messages.errors.front();
    EXPECT_EQ(m_ui.text(Field::Label_status),
              "Пользователь «Пётр <b>» внесён на вкладку «Пользователь 2». Пароль действует до "
              "30.12.2026.");

    // The next slot chosen, or the next registration, starts without it.
    selectTab(0);
    EXPECT_EQ(m_ui.text(Field::Label_status), "");
}

TEST_F(AdminPage, ViewingNeitherChangesNorSavesTheJournal)
{
    const std::string before = journalFile();
    for (int slot : {0, 1, 2, 3})
        selectTab(slot);
    EXPECT_EQ(journalFile(), before);
    EXPECT_EQ(journal().password(2), "Время действия вышло");
    EXPECT_EQ(warnLog(), "");
}

TEST_F(AdminPage, ViewingShowsTheDocumentInMemoryNotTheFile)
{
    // A change made in memory by another handler, not saved yet.
    m_shell->state().XMLDocument1.setPassword(0, "новый пароль");
    selectTab(0);
    EXPECT_EQ(m_ui.text(Field::MaskEdit_pas), "новый пароль");
}

TEST_F(AdminPage, ASlotMissingAnAttributeEndsTheViewWithTheVariantError)
{
    std::string journal = kJournal;
    const std::string cut = " date=\"02.12.2026 11:30:00\"";
    journal.erase(journal.find(cut), cut.size());
    writeFile(m_dir / varnel::files::Journal, journal);
    m_shell->state().XMLDocument1.load(m_dir / varnel::files::Journal);
    selectTab(1);
    EXPECT_EQ(
        m_messages.errors,
        std::vector<std::string>{"Could not convert variant of type (Null) into type (String)."});
    // Name and password were shown before the failing step.
    EXPECT_EQ(m_ui.text(Field::Edit_name), "petrov");
}

// ---- Applying changes ----

TEST_F(AdminPage, ChangingOneCheckBoxStillReRegistersTheWholeSlot)
{
    m_random = ScriptedRandom({3, 0, 5});
    selectTab(1);
    m_ui.setRightChecked(4, false);
    run(&varnel::Shell::Button_changeClick);
    ASSERT_TRUE(m_messages.errors.empty()) << m_messages.errors.front();

    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        const varnel::Journal saved = savedJournal();
        const varnel::Journal& j = onDisk ? saved : journal();
        EXPECT_EQ(j.login(1), "petrov");
        EXPECT_EQ(j.password(1), "qwerty");
        EXPECT_EQ(j.registered(1), "21.12.2026 12:00:00");
        EXPECT_EQ(j.passwordExpiry(1), "29.12.2026 12:00:00");
        EXPECT_EQ(j.questionNumber(1, 0), "4");
        EXPECT_EQ(j.questionNumber(1, 1), "1");
        EXPECT_EQ(j.questionNumber(1, 2), "6");
        // No answer of the previous registration is accepted for the new questions: each waits
        // for its own answer.
        for (int q : {0, 1, 2})
            EXPECT_EQ(j.answer(1, q), varnel::kUnanswered) << q;
        EXPECT_EQ(j.right(1, 4), "0");
        EXPECT_EQ(j.right(1, 3), "1");
    }
    EXPECT_EQ(m_ui.text(Field::Edit_date), "21.12.2026 12:00:00");
    EXPECT_TRUE(m_ui.shown(Pane::Questions));
    EXPECT_EQ(m_ui.text(Field::Label_q1), "Вопрос 4");
    EXPECT_EQ(m_ui.text(Field::Label_q2), "Вопрос 1");
    EXPECT_EQ(m_ui.text(Field::Label_q3), "Вопрос 6");
    EXPECT_EQ(m_random.reseeds, 1);
    // Question numbers run from 1 to N-1: six values for N = 7.
    EXPECT_EQ(m_random.lastBound, 6);
    EXPECT_EQ(warnLog(),
              testing_support::warnLine(kProvisionedAt, varnel::Warning::UserAdded, "petrov", 1) +
                  "\r\n");
    EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(AdminPage, TypedFieldsAndCheckBoxesAreWrittenAsTheyStand)
{
    selectTab(3);
    m_ui.setText(Field::Edit_name, " Кузнецов ");
    m_ui.setText(Field::MaskEdit_pas, "Пароль 7");
    for (int letter : {0, 3})
        m_ui.setRightChecked(letter, true);
    run(&varnel::Shell::Button_changeClick);
    ASSERT_TRUE(m_messages.errors.empty()) << m_messages.errors.front();

    EXPECT_EQ(savedJournal().login(3), " Кузнецов ");
    EXPECT_EQ(savedJournal().password(3), "Пароль 7");
    const std::array<const char*, 5> expected = {"1", "0", "0", "1", "0"};
    for (int letter = 0; letter < 5; ++letter)
        EXPECT_EQ(savedJournal().right(3, letter), expected[letter]) << char('A' + letter);
}

TEST_F(AdminPage, DatesComeFromSeparateReadingsAndExpiryIsEightDaysOn)
{
    // Registration at 23:59:58; the expiry reading already falls on the next day.
    m_clock.set({46377.0 + 86398.0 / 86400.0, 46378.0, 46378.0 + 4.0 / 86400.0});
    selectTab(0);
    run(&varnel::Shell::Button_changeClick);

    EXPECT_EQ(journal().registered(0), "21.12.2026 23:59:58");
    EXPECT_EQ(m_ui.text(Field::Edit_date), "21.12.2026 23:59:58");
    // Exactly eight days on from the second reading (midnight, so the date alone).
    EXPECT_EQ(journal().passwordExpiry(0), "30.12.2026");
    EXPECT_EQ(runtime::strToDateTime(journal().passwordExpiry(0)), 46386.0);
    EXPECT_EQ(warnLog().substr(0, 19), "22.12.2026 0:00:04 ");
}

struct LogCase {
    int slot;
    const char* name;
};

class AdminLogLine : public AdminPage, public ::testing::WithParamInterface<LogCase> {};

TEST_P(AdminLogLine, NamesTheTabNumber)
{
    selectTab(GetParam().slot);
    m_ui.setText(Field::Edit_name, GetParam().name);
    m_ui.setText(Field::MaskEdit_pas, "пароль1");
    run(&varnel::Shell::Button_changeClick);
    EXPECT_EQ(warnLog(), testing_support::warnLine(kProvisionedAt, varnel::Warning::UserAdded,
                                                   GetParam().name, GetParam().slot) +
                             "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, AdminLogLine,
                         ::testing::Values(LogCase{0, "Иван"}, LogCase{3, "Иван"},
                                           LogCase{2, "Пётр Петров"}));

TEST_F(AdminPage, ARepeatedDrawIsDrawnAgainSoEveryQuestionDiffers)
{
    // 3, then 3 again (drawn anew), 5, then 3 and 5 again before 1.
    m_random = ScriptedRandom({2, 2, 4, 2, 4, 0});
    selectTab(0);
    run(&varnel::Shell::Button_changeClick);
    EXPECT_EQ(journal().questionNumber(0, 0), "3");
    EXPECT_EQ(journal().questionNumber(0, 1), "5");
    EXPECT_EQ(journal().questionNumber(0, 2), "1");
    EXPECT_EQ(m_ui.text(Field::Label_q1), "Вопрос 3");
    EXPECT_EQ(m_ui.text(Field::Label_q2), "Вопрос 5");
    EXPECT_EQ(m_ui.text(Field::Label_q3), "Вопрос 1");
}

// How the first line of the question file is read.
struct FirstLineCase {
    const char* file;
    const char* error;   // the error box, or empty
    const char* message; // the message box, or empty
    const char* q1;      // the first caption when the draw goes ahead
    // The question numbers drawn from the draws 0, 0, 0, 1, 1, 2: a number drawn already is
    // drawn again while the file has one not drawn yet.
    std::array<const char*, 3> asks{"1", "2", "3"};
};

class AdminQuestionFile : public AdminPage, public ::testing::WithParamInterface<FirstLineCase> {};

TEST_P(AdminQuestionFile, ReadsTheWholeNumberAtTheStartOfTheFirstLine)
{
    const FirstLineCase& c = GetParam();
    writeFile(m_dir / varnel::files::Quest, c.file);
    selectTab(0);
    m_random = ScriptedRandom({0, 0, 0, 1, 1, 2});
    run(&varnel::Shell::Button_changeClick);

    EXPECT_EQ(m_messages.errors,
              *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    EXPECT_EQ(m_messages.messages,
              *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    // The steps before the file are done in every case.
    EXPECT_EQ(savedJournal().registered(0), "21.12.2026 12:00:00");
    const bool drawn = !*c.error && !*c.message;
    // The pane shows only questions drawn now, never the placeholder captions.
    EXPECT_EQ(m_ui.shown(Pane::Questions), drawn);
    if (drawn) {
        EXPECT_EQ(m_ui.text(Field::Label_q1), c.q1);
    }
    // Drawn anew, or as the slot had them (1, 2, 3).
    const std::array<const char*, 3> before{"1", "2", "3"};
    for (int q : {0, 1, 2})
        EXPECT_EQ(savedJournal().questionNumber(0, q), drawn ? c.asks[q] : before[q]) << q;
    // A stored user is logged, also when there was no question to draw.
    EXPECT_EQ(warnLines(), *c.error ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    FirstLines, AdminQuestionFile,
    ::testing::Values(
        // One question: every number is 1. Two: both come before one repeats.
        FirstLineCase{"2\r\nОдин\r\n", "", "", "Один", {"1", "1", "1"}},
        FirstLineCase{"  3 вопроса\r\nОдин\r\nДва\r\n", "", "", "Один", {"1", "2", "2"}},
        FirstLineCase{"\t4;comment\nОдин\n", "", "", "Один", {"1", "2", "3"}},
        // The number's line is read as it stands when it holds no number.
        FirstLineCase{"вопросы\r\nОдин\r\n", "'вопросы' is not a valid integer value.", "", ""},
        FirstLineCase{"\r\nОдин\r\n", "'' is not a valid integer value.", "", ""},
        FirstLineCase{"", "'' is not a valid integer value.", "", ""},
        FirstLineCase{"99999999999\r\n", "'99999999999' is not a valid integer value.", "", ""},
        // Fewer than two: no question number to draw.
        FirstLineCase{"1\r\nОдин\r\n", "", "В файле вопросов нет ни одного вопроса.", ""},
        FirstLineCase{"0\r\n", "", "В файле вопросов нет ни одного вопроса.", ""},
        FirstLineCase{"-5\r\n", "", "В файле вопросов нет ни одного вопроса.", ""}));

TEST_F(AdminPage, WithTwoQuestionLinesEveryNumberIsOne)
{
    writeFile(m_dir / varnel::files::Quest, "2\r\nЕдинственный вопрос\r\n");
    selectTab(1);
    run(&varnel::Shell::Button_changeClick);
    for (int q : {0, 1, 2})
        EXPECT_EQ(journal().questionNumber(1, q), "1");
    for (Field label : {Field::Label_q1, Field::Label_q2, Field::Label_q3})
        EXPECT_EQ(m_ui.text(label), "Единственный вопрос");
}

TEST_F(AdminPage, AQuestionLineBeyondTheFileGivesAnEmptyCaption)
{
    struct Case {
        const char* file;
        std::vector<int> draws;
        std::array<const char*, 3> captions;
    };
    // N promises more questions than the file holds; with a huge N reading stops at the end.
    const Case cases[] = {
        {"9\r\nОдин\r\n", {0, 7, 1}, {"Один", "", ""}},
        {"2000000000\r\nОдин\r\n", {1999999998, 0, 1500000000}, {"", "Один", ""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(m_dir / varnel::files::Quest, c.file);
        m_random = ScriptedRandom(c.draws);
        selectTab(0);
        run(&varnel::Shell::Button_changeClick);
        EXPECT_TRUE(m_messages.errors.empty());
        EXPECT_EQ(journal().questionNumber(0, 0), std::to_string(c.draws[0] + 1));
        EXPECT_EQ(m_ui.text(Field::Label_q1), c.captions[0]);
        EXPECT_EQ(m_ui.text(Field::Label_q2), c.captions[1]);
        EXPECT_EQ(m_ui.text(Field::Label_q3), c.captions[2]);
    }
    EXPECT_EQ(warnLines(), 2);
}

TEST_F(AdminPage, AMissingQuestionFileStopsAfterTheFirstSave)
{
    std::filesystem::remove(m_dir / varnel::files::Quest);
    selectTab(0);
    m_ui.setText(Field::Edit_name, "novikov");
    m_ui.setRightChecked(1, true);
    run(&varnel::Shell::Button_changeClick);

    EXPECT_EQ(m_messages.errors, std::vector<std::string>{"File not found."});
    EXPECT_EQ(savedJournal().login(0), "novikov");
    EXPECT_EQ(savedJournal().passwordExpiry(0), "29.12.2026 12:00:00");
    EXPECT_EQ(savedJournal().right(0, 1), "1");
    EXPECT_FALSE(m_ui.paneVisible(Pane::Questions));
    EXPECT_FALSE(m_ui.paneEnabled(Pane::Questions));
    for (int q : {0, 1, 2}) {
        EXPECT_EQ(journal().questionNumber(0, q), std::to_string(q + 1));
        EXPECT_EQ(savedJournal().questionNumber(0, q), std::to_string(q + 1));
    }
    EXPECT_EQ(warnLog(), "");
}

TEST_F(AdminPage, WithNoTabSelectedApplyingChangesNothing)
{
    const std::string before = journalFile();
    m_ui.setText(Field::Edit_name, "nobody");
    run(&varnel::Shell::Button_changeClick);

    EXPECT_EQ(m_messages.messages, std::vector<std::string>{"Выберите пользователя"});
    EXPECT_TRUE(m_messages.errors.empty());
    EXPECT_EQ(journalFile(), before);
    for (int slot : {0, 1, 2, 3})
        EXPECT_NE(journal().login(slot), "nobody");
    EXPECT_EQ(journal().login(varnel::kAdminSlot), "Admin");
    EXPECT_FALSE(m_ui.paneVisible(Pane::Questions));
    EXPECT_EQ(m_random.reseeds, 0);
    EXPECT_EQ(warnLog(), "");
}

// What a slot may be given: a name that is neither empty nor the administrator's, and a password
// of 5 to 20 characters, whether the field was typed into or still shows what the tab loaded.
struct RegistrationCase {
    const char* what;
    int slot;
    const char* name;     // nullptr: as the tab loaded it
    const char* password; // nullptr: as the tab loaded it
    const char* refusal;  // the message box, or nullptr when the registration goes ahead
};

constexpr const char* kShortOrLong = "Пароль должен содержать от 5 до 20 символов.";
constexpr const char* kNameOnOneLine =
    "Имя пользователя не может содержать переводов строки и управляющих символов.";
constexpr const char* kPasswordOnOneLine =
    "Пароль не может содержать переводов строки и управляющих символов.";

class AdminRegistrationCheck : public AdminPage,
                               public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(AdminRegistrationCheck, RefusesBeforeWritingAnything)
{
    const RegistrationCase& c = GetParam();
    selectTab(c.slot);
    if (c.name)
        m_ui.setText(Field::Edit_name, c.name);
    if (c.password)
        m_ui.setText(Field::MaskEdit_pas, c.password);
    const std::string typedName = m_ui.text(Field::Edit_name);
    const std::string typedPassword = m_ui.text(Field::MaskEdit_pas);
    const std::string fileBefore = journalFile();
    const std::string passwordBefore = journal().password(c.slot);
    const std::string dateShown = m_ui.text(Field::Edit_date);
    m_random = ScriptedRandom({0, 1, 2});
    run(&varnel::Shell::Button_changeClick);

    EXPECT_TRUE(m_messages.errors.empty());
    if (c.refusal) {
        EXPECT_EQ(m_messages.messages, std::vector<std::string>{c.refusal});
        EXPECT_EQ(journalFile(), fileBefore);
        EXPECT_EQ(journal().password(c.slot), passwordBefore);
        EXPECT_NE(journal().registered(c.slot), "21.12.2026 12:00:00");
        EXPECT_EQ(m_ui.text(Field::Edit_date), dateShown);
        EXPECT_FALSE(m_ui.paneVisible(Pane::Questions));
        EXPECT_EQ(m_random.reseeds, 0);
        EXPECT_EQ(warnLog(), "");
        // The page stays usable for the next try.
        EXPECT_TRUE(m_ui.shown(Pane::Admin));
        EXPECT_EQ(m_ui.tabIndex(), c.slot);
    } else {
        EXPECT_TRUE(m_messages.messages.empty());
        EXPECT_EQ(savedJournal().login(c.slot), typedName);
        EXPECT_EQ(savedJournal().password(c.slot), typedPassword);
        EXPECT_TRUE(m_ui.shown(Pane::Questions));
        EXPECT_EQ(warnLines(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, AdminRegistrationCheck,
    ::testing::Values(
        // A name typed into an annulled slot, its empty password never touched.
        RegistrationCase{"NameAloneOnAnEmptySlot", 3, "Новиков", nullptr, kShortOrLong},
        // The expired slot shows an empty field; applying without retyping stores nothing.
        RegistrationCase{"ExpiredSlotNotRetyped", 2, nullptr, nullptr, kShortOrLong},
        RegistrationCase{"ExpiredSlotRetyped", 2, nullptr, "новый пароль", nullptr},
        RegistrationCase{"FourCharacters", 0, nullptr, "abcd", kShortOrLong},
        // Counted in characters, not in the bytes of their text.
        RegistrationCase{"FourCyrillicCharacters", 0, nullptr, "абвг", kShortOrLong},
        RegistrationCase{"FiveCyrillicCharacters", 0, nullptr, "абвгд", nullptr},
        RegistrationCase{"TwentyCharacters", 1, nullptr, "12345678901234567890", nullptr},
        RegistrationCase{"TwentyOneCharacters", 1, nullptr, "123456789012345678901", kShortOrLong},
        RegistrationCase{"EmptyName", 0, "", nullptr, "Введите имя пользователя."},
        RegistrationCase{"EmptyNameOfAnAnnulledSlot", 3, nullptr, "пароль1",
                         "Введите имя пользователя."},
        RegistrationCase{"TheAdministratorsLogin", 1, "Admin", nullptr,
                         "Имя Admin принадлежит администратору, выберите другое имя пользователя."},
        // Only the exact login is the administrator's.
        RegistrationCase{"AdminInOtherCase", 1, "admin", nullptr, nullptr},
        // A line break or a control character could never be typed at the login; nor could it
        // start a forged line of the log.
        RegistrationCase{"ANameWithALineBreak", 0, "a\nb", nullptr, kNameOnOneLine},
        RegistrationCase{"ANameWithAForgedLogLine", 1, "x\r\n01.01.2026 0:00:00 Admin вошёл",
                         nullptr, kNameOnOneLine},
        RegistrationCase{"ANameEndingInALineBreak", 1, "petrov\n", nullptr, kNameOnOneLine},
        RegistrationCase{"APasswordWithATab", 0, nullptr, "secret\t1", kPasswordOnOneLine},
        RegistrationCase{"APasswordWithANextLine", 0, nullptr, "secret\xC2\x85",
                         kPasswordOnOneLine}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AdminPage, AnAnswerPaneLeftOpenIsNotReusedByAFailedRegistration)
{
    // Slot 0 registered, its pane left unanswered; slot 1's registration then cannot read the
    // question file. The pane with slot 0's questions must not take answers for slot 1.
    selectTab(0);
    run(&varnel::Shell::Button_changeClick);
    ASSERT_TRUE(m_ui.shown(Pane::Questions));
    std::filesystem::remove(m_dir / varnel::files::Quest);
    m_ui.leaveReplies = {true};
    selectTab(1);
    ASSERT_EQ(m_ui.tabIndex(), 1);
    run(&varnel::Shell::Button_changeClick);
    EXPECT_EQ(m_messages.errors, std::vector<std::string>{"File not found."});
    EXPECT_FALSE(m_ui.paneVisible(Pane::Questions));
    EXPECT_TRUE(m_ui.shown(Pane::Admin));
}

// ---- Answers to the control questions ----

TEST_F(AdminPage, AnswersAreStoredExactlyAsTypedAndSavedAtOnce)
{
    selectTab(2);
    m_ui.setText(Field::MaskEdit_pas, "новый пароль");
    run(&varnel::Shell::Button_changeClick);
    m_ui.setText(Field::Edit_q1, "  Москва ");
    m_ui.setText(Field::Edit_q2, "МиКсЕд CaSe");
    // A blank alone is an answer too (an empty one is refused).
    m_ui.setText(Field::Edit_q3, " ");
    const std::string askBefore = journal().questionNumber(2, 1);
    run(&varnel::Shell::Button_qClick);
    ASSERT_TRUE(m_messages.errors.empty()) << m_messages.errors.front();

    EXPECT_EQ(savedJournal().answer(2, 0), "  Москва ");
    EXPECT_EQ(savedJournal().answer(2, 1), "МиКсЕд CaSe");
    EXPECT_EQ(savedJournal().answer(2, 2), " ");
    EXPECT_EQ(savedJournal().questionNumber(2, 1), askBefore);
    EXPECT_FALSE(m_ui.paneVisible(Pane::Questions));
    EXPECT_FALSE(m_ui.paneEnabled(Pane::Questions));
    for (Field field : {Field::Edit_q1, Field::Edit_q2, Field::Edit_q3})
        EXPECT_EQ(m_ui.text(field), "");
    // No log line for the answers.
    EXPECT_EQ(warnLines(), 1);
}

TEST_F(AdminPage, AnAnswerWithALineBreakOrAControlCharacterIsRefusedAndNothingStored)
{
    selectTab(2);
    m_ui.setText(Field::MaskEdit_pas, "новый пароль");
    run(&varnel::Shell::Button_changeClick);
    const struct {
        Field field;
        const char* answer;
    } cases[] = {{Field::Edit_q1, "Москва\n"}, {Field::Edit_q2, "a\rb"}, {Field::Edit_q3, "\x1B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        for (Field field : {Field::Edit_q1, Field::Edit_q2, Field::Edit_q3})
            m_ui.setText(field, "ответ");
        m_ui.setText(c.field, c.answer);
        const std::string before = journalFile();
        m_messages.messages.clear();
        run(&varnel::Shell::Button_qClick);
        EXPECT_EQ(m_messages.messages,
                  std::vector<std::string>{"Ответ на контрольный вопрос не может содержать "
                                           "переводов строки и управляющих символов."});
        EXPECT_EQ(journalFile(), before);
        EXPECT_TRUE(m_ui.shown(Pane::Questions));
        EXPECT_EQ(m_ui.focused, c.field);
        EXPECT_EQ(m_ui.text(c.field), c.answer);
    }
}

TEST_F(AdminPage, AnswersGoToTheSlotWhoseQuestionsThePaneShows)
{
    selectTab(0);
    run(&varnel::Shell::Button_changeClick);
    // Choosing another tab asks first; staying keeps the registered slot's tab.
    selectTab(1);
    EXPECT_EQ(m_ui.leavingQuestions, 1);
    EXPECT_EQ(m_ui.tabIndex(), 0);
    m_ui.setText(Field::Edit_q1, "один");
    m_ui.setText(Field::Edit_q2, "два");
    m_ui.setText(Field::Edit_q3, "три");
    run(&varnel::Shell::Button_qClick);

    EXPECT_EQ(savedJournal().answer(0, 0), "один");
    EXPECT_EQ(savedJournal().answer(0, 2), "три");
    EXPECT_EQ(savedJournal().answer(1, 0), "p1");
}

TEST_F(AdminPage, AnswersWithNoTabSelectedAskForATabAndStoreNothing)
{
    selectTab(0);
    run(&varnel::Shell::Button_changeClick);
    // The administrator logs in again, which clears the selection; the pane stays up.
    m_ui.tab = -1;
    m_ui.setText(Field::Edit_q1, "один");
    const std::string before = journalFile();
    run(&varnel::Shell::Button_qClick);

    EXPECT_EQ(m_messages.messages, std::vector<std::string>{"Выберите пользователя"});
    EXPECT_TRUE(m_messages.errors.empty());
    EXPECT_EQ(journalFile(), before);
    for (int slot : {0, 1, 2, 3})
        EXPECT_NE(journal().answer(slot, 0), "один");
    EXPECT_TRUE(m_ui.shown(Pane::Questions));
    EXPECT_EQ(m_ui.text(Field::Edit_q1), "один");
}

} // namespace
