// SPDX-License-Identifier: GPL-3.0-or-later
// The login pane on fakes: the scan of the slots, the administrator's and the ordinary user's
// paths, the refusal, the first question, and the way back to the login pane.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthRig.h"
#include "shell/Warnings.h"

namespace {

using auth_test::AuthRig;
using auth_test::kClockStep;
using auth_test::User;
using testing_support::kAdminPassword;
using testing_support::kProvisionedAt;
using testing_support::questFileLines;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;
using varnel::Warning;

// Logs in through the pane with right, wrong, expired and damaged entries and checks what each
// attempt leaves in the panes, folders, text fields, message boxes, warning log, journal and
// timer. Tests prepare the slots, start the rig, queue the random draws and then log in, because
// the draws are consumed during the login. The fixture's rig serves tests that follow one window
// through several steps; tables whose cases must not affect one another build a new AuthRig for
// each case. Comparing the journal in memory with the one on disk shows which changes are meant to
// last.
const std::string kRefused = "Логин или пароль введены неверно.";
const std::string kExpiredMessage =
    std::string("Время действия пароля вышло, перерегистрируйтесь\nОбратитесь к администратору");
const std::string kExpiredMarker = "Время действия вышло";
const std::string kReminder = "Пора просматривать журналы";

// Fields not set here keep the defaults of User. Different answers per question, and per slot
// where two share a login, let a test tell which one was chosen.
User user(const std::string& login, const std::string& password,
          std::array<std::string, 3> ans = {"a1", "a2", "a3"})
{
    User u;
    u.login = login;
    u.password = password;
    u.ans = ans;
    return u;
}

// Slot 0 ivanov, slot 1 empty (as annulled), slots 2 and 3 the same login and password.
class LoginTest : public ::testing::Test {
protected:
    // Does not start the rig, so a test can still edit the journal before start-up. gtest builds a
    // new fixture for each test, so no slot carries over.
    void SetUp() override
    {
        rig.setUser(0, user("ivanov", "secret1"));
        rig.setUser(2, user("petrov", "qwerty", {"p2-1", "p2-2", "p2-3"}));
        rig.setUser(3, user("petrov", "qwerty", {"p3-1", "p3-2", "p3-3"}));
    }
    AuthRig rig;
};

TEST_F(LoginTest, RefusalForEveryNearMiss)
{
    struct Case {
        const char* login;
        const char* password;
    };
    // Letter case and spaces at either end count: "ADMIN", " ivanov" and "secret1 " are all
    // refused, so neither field may be trimmed or folded.
    const Case cases[] = {
        {"ivanov", "wrong"},       {"nobody", "secret1"},     {"Admin", "wrong"},
        {"admin", kAdminPassword}, {"ADMIN", kAdminPassword}, {"Admin ", kAdminPassword},
        {" ivanov", "secret1"},    {"IVANOV", "secret1"},     {"ivanov", "secret1 "},
        {"ivanov", "Secret1"},     {"", "secret1"},           {"Иванов", "secret1"},
    };
    rig.start();
    const std::string journalBefore = rig.journalText();
    std::vector<std::string> expectedLog;
    // The same rig takes all twelve attempts: boxes are cleared for each, while the log grows and
    // is compared once at the end, which also checks its order.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " / " + c.password);
        rig.messages.messages.clear();
        rig.login(c.login, c.password);
        expectedLog.push_back(rig.line(Warning::AccessDenied, c.login));
        EXPECT_EQ(rig.messages.messages, std::vector<std::string>{kRefused});
        EXPECT_TRUE(rig.ui.shown(Pane::Login));
        EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
        EXPECT_FALSE(rig.ui.paneVisible(Pane::Admin));
        EXPECT_EQ(rig.ui.text(Field::Edit_login), c.login);
        EXPECT_EQ(rig.ui.text(Field::MaskEdit_password), "");
    }
    EXPECT_EQ(rig.warnLines(), expectedLog);
    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_EQ(rig.timer.interval(), QuestionTimer::kIdleInterval);
    EXPECT_TRUE(rig.timer.running());
    EXPECT_EQ(rig.journalText(), journalBefore);
    EXPECT_TRUE(rig.hidden("A"));
    EXPECT_TRUE(rig.hidden("Sh"));
}

TEST_F(LoginTest, AcceptedUserGetsTheFirstQuestionAndTheAnswerPhase)
{
    rig.start();
    rig.random.push(1); // control question 1
    // Leftover text, so that the empty field below proves the login cleared it.
    rig.ui.setText(Field::Edit_AuA, "старый ответ");
    rig.login("ivanov", "secret1");

    EXPECT_EQ(rig.shell->state().CurrentSlot, 0);
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Login));
    EXPECT_FALSE(rig.ui.paneEnabled(Pane::Login));
    EXPECT_TRUE(rig.ui.shown(Pane::Auth));
    EXPECT_EQ(rig.ui.text(Field::Edit_AuA), "");
    // Question numbers count from 0 into the file: number 1, stored for this user's first
    // question, is the second line.
    EXPECT_EQ(rig.ui.text(Field::Label_auQ), questFileLines()[1]);
    EXPECT_EQ(rig.shell->state().ExpectedAnswer, "a1");
    EXPECT_EQ(rig.timer.interval(), QuestionTimer::kAnswerPhase);
    EXPECT_TRUE(rig.timer.running());
    // The full phase still left shows the countdown was started anew and not just given a new
    // length.
    EXPECT_EQ(rig.timer.remaining(), QuestionTimer::kAnswerPhase);
    // Folders wait for the right answer; nothing is logged or shown.
    for (const char* f : {"A", "B", "C", "D", "E", "Sh"})
        EXPECT_TRUE(rig.hidden(f)) << f;
    EXPECT_TRUE(rig.warnLines().empty());
    EXPECT_TRUE(rig.messages.messages.empty());
    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_EQ(rig.ui.text(Field::Edit_login), "ivanov");
    EXPECT_EQ(rig.ui.text(Field::MaskEdit_password), "");
}

TEST_F(LoginTest, SameLoginAndPasswordInTwoSlotsTheLowerWins)
{
    rig.start();
    // Kind 2 expects the second answer, which is "p2-2" in slot 2 and "p3-2" in slot 3, so the
    // answer also names the slot.
    rig.random.push(2);
    rig.login("petrov", "qwerty");
    EXPECT_EQ(rig.shell->state().CurrentSlot, 2);
    EXPECT_EQ(rig.shell->state().ExpectedAnswer, "p2-2");
}

// Slots 2 and 3 begin alike, so the search text runs on to the answer "p3-1" to hit slot 3 alone.
TEST_F(LoginTest, ScanStopsAtTheMatch)
{
    // Slot 3 has lost its password attribute: a match in slot 0 never reads it, a miss does.
    rig.editJournalFile(
        "<User login=\"petrov\" password=\"qwerty\" date=\"21.12.2026 12:00:00\" "
        "date_f=\"29.12.2026 12:00:00\">\r\n\t\t\t<Question Ask=\"1\" Ans=\"p3-1\"",
        "<User login=\"petrov\" date=\"21.12.2026 12:00:00\" "
        "date_f=\"29.12.2026 12:00:00\">\r\n\t\t\t<Question Ask=\"1\" Ans=\"p3-1\"");
    rig.start();
    rig.random.push(1);
    rig.login("ivanov", "secret1");
    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_TRUE(rig.ui.shown(Pane::Auth));

    AuthRig miss;
    miss.setUser(1, user("x", "12345"));
    miss.editJournalFile("<User login=\"x\" password=\"12345\"", "<User login=\"x\"");
    miss.start();
    // No slot has this login, yet the password of slot 1 is read: the scan does not skip the
    // password when the login differs.
    miss.login("nobody", "12345");
    EXPECT_EQ(
        miss.messages.errors,
        std::vector<std::string>{"Could not convert variant of type (Null) into type (String)."});
    // The handler ended in the scan: nothing logged, and the login pane is back for another try.
    EXPECT_TRUE(miss.ui.shown(Pane::Login));
    EXPECT_TRUE(miss.warnLines().empty());
    EXPECT_TRUE(miss.messages.messages.empty());
}

TEST_F(LoginTest, PasswordExpiresOneClockStepAfterDateF)
{
    struct Case {
        runtime::DateTime clock;
        bool expired;
    };
    // The last valid moment is date_f itself: an equal clock still gets in, and only a later one
    // is expired.
    const Case cases[] = {{kProvisionedAt - kClockStep, false},
                          {kProvisionedAt, false},
                          {kProvisionedAt + kClockStep, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(runtime::dateTimeToStr(c.clock));
        AuthRig r;
        User u = user("ivanov", "secret1");
        u.date_f = runtime::dateTimeToStr(kProvisionedAt);
        // Slot 1, not 0: CurrentSlot starts at 0, so an expired login leaving it alone can be told
        // from an accepted one setting it to 1.
        r.setUser(1, u);
        r.start();
        r.clock.value = c.clock;
        r.random.push(1);
        r.login("ivanov", "secret1");
        // Only an accepted login makes the user the current one.
        EXPECT_EQ(r.shell->state().CurrentSlot, c.expired ? 0 : 1);
        if (c.expired) {
            EXPECT_EQ(r.messages.messages, std::vector<std::string>{kExpiredMessage});
            EXPECT_EQ(r.warnLines(),
                      std::vector<std::string>{r.line(Warning::PasswordExpired, "ivanov")});
            EXPECT_TRUE(r.ui.shown(Pane::Login));
            EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
            EXPECT_EQ(r.timer.interval(), QuestionTimer::kIdleInterval);
        } else {
            EXPECT_TRUE(r.messages.messages.empty());
            EXPECT_TRUE(r.warnLines().empty());
            EXPECT_TRUE(r.ui.shown(Pane::Auth));
            EXPECT_EQ(r.timer.interval(), QuestionTimer::kAnswerPhase);
        }
    }
}

TEST_F(LoginTest, ExpiredPasswordIsMarkedInMemoryOnly)
{
    User u = user("ivanov", "secret1");
    u.date_f = "20.12.2026 12:00:00";
    rig.setUser(0, u);
    rig.start();
    const std::string journalBefore = rig.journalText();
    // A marker that no question here has as its answer; it survives only if the expired path
    // leaves the expected answer alone.
    rig.shell->state().ExpectedAnswer = "pending";

    rig.login("ivanov", "secret1");
    // The marker replaces the password, so "secret1" no longer matches slot 0 and the second
    // attempt below is refused rather than expired. The file keeps the real password, so a new
    // start would find it again.
    EXPECT_EQ(rig.journal().password(0), kExpiredMarker);
    EXPECT_EQ(rig.journalText(), journalBefore);
    EXPECT_EQ(rig.shell->state().ExpectedAnswer, "pending");
    EXPECT_EQ(rig.ui.text(Field::Edit_login), "ivanov");

    // For the rest of the run the old password is refused like any wrong one.
    rig.login("ivanov", "secret1");
    EXPECT_EQ(rig.messages.messages, (std::vector<std::string>{kExpiredMessage, kRefused}));
    ASSERT_EQ(rig.warnLines().size(), 2u);
    EXPECT_EQ(rig.warnLines()[1], rig.line(Warning::AccessDenied, "ivanov"));
}

TEST_F(LoginTest, EmptyLoginAndPasswordMeetTheAnnulledSlot)
{
    rig.start();
    const std::string journalBefore = rig.journalText();
    rig.login("", "");
    EXPECT_EQ(rig.shell->state().CurrentSlot, 0);
    // The annulled slot is a match like any other, so the outcome is an expired password and not a
    // refusal, and slot 1 gets the marker in memory.
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{rig.line(Warning::PasswordExpired, "")});
    EXPECT_EQ(rig.messages.messages, std::vector<std::string>{kExpiredMessage});
    EXPECT_EQ(rig.journal().password(1), kExpiredMarker);
    EXPECT_EQ(rig.diskJournal().password(1), "");
    EXPECT_EQ(rig.journalText(), journalBefore);
}

TEST_F(LoginTest, TypedLoginCannotForgeALogLine)
{
    rig.start();
    // A genuine warning text, so that the typed login holds a complete second log line after its
    // line break.
    const std::string annulled = varnel::warningText(Warning::Annulled, "ivanov");
    const std::string forged = "x\r\n21.12.2026 12:00:00" + annulled;
    rig.login(forged, "nothing");
    const std::vector<std::string> lines = rig.warnLines();
    ASSERT_EQ(lines.size(), 1u);
    // Both break characters must come out as a backslash and a letter, which keeps the entry on
    // one line and the typed login readable.
    EXPECT_EQ(lines[0], testing_support::warnLineAsLogged(rig.clock.value, Warning::AccessDenied,
                                                          "x\\r\\n21.12.2026 12:00:00" + annulled));
}

TEST_F(LoginTest, QuestionKindsAndTheirTexts)
{
    struct Case {
        std::vector<int> draws;
        std::array<std::string, 3> ask;
        std::string label;
        std::string expected;
    };
    const std::string pastTheLast = std::to_string(questFileLines().size());
    const Case cases[] = {
        {{0, 7}, {"1", "2", "3"}, "Введите значение секретной функции для 7", "15"},
        {{0, 0}, {"1", "2", "3"}, "Введите значение секретной функции для 0", "0"},
        {{0, 9}, {"1", "2", "3"}, "Введите значение секретной функции для 9", "19"},
        {{1}, {"4", "2", "3"}, questFileLines()[4], "a1"},
        {{2}, {"1", "5", "3"}, questFileLines()[5], "a2"},
        {{3}, {"1", "2", "3"}, questFileLines()[3], "a3"},
        {{1}, {"0", "2", "3"}, questFileLines()[0], "a1"},  // number 0: the first line itself
        {{2}, {"1", "-4", "3"}, questFileLines()[0], "a2"}, // no line skipped
        {{3}, {"1", "2", pastTheLast}, "", "a3"},           // just past the last question
        {{3}, {"1", "2", "2147483647"}, "", "a3"},          // far past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AuthRig r;
        User u = user("ivanov", "secret1");
        u.ask = c.ask;
        r.setUser(0, u);
        r.start();
        for (const int d : c.draws)
            r.random.push(d);
        r.login("ivanov", "secret1");
        EXPECT_TRUE(r.messages.errors.empty());
        EXPECT_EQ(r.ui.text(Field::Label_auQ), c.label);
        EXPECT_EQ(r.shell->state().ExpectedAnswer, c.expected);
        EXPECT_EQ(r.random.reseeds, 1);
        // The last bound tells which draw came last: 4 for the kind, 0 to 3, or 10 for the
        // argument of the secret function, 0 to 9.
        EXPECT_EQ(r.random.lastBound, c.draws.size() == 2 ? 10 : 4);
    }
}

TEST_F(LoginTest, QuestionFileErrorsEndTheLogin)
{
    struct Case {
        std::vector<int> draws;
        std::string ask;
        bool removeFile;
        std::string error; // empty: no error
    };
    const Case cases[] = {
        {{1}, "2", true, "File not found."},
        {{1}, "x", false, "'x' is not a valid integer value."},
        {{1}, "", false, "'' is not a valid integer value."},
        {{1}, "x", true, "'x' is not a valid integer value."}, // the number is read before the file
        {{0, 3}, "2", true, ""},                               // the secret function needs no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        AuthRig r;
        User u = user("ivanov", "secret1");
        u.ask[0] = c.ask;
        r.setUser(0, u);
        r.start();
        // Gone only after start-up, so the login is the first step to miss it.
        if (c.removeFile)
            std::filesystem::remove(r.dir / varnel::files::Quest);
        r.shell->state().ExpectedAnswer = "pending";
        for (const int d : c.draws)
            r.random.push(d);
        r.login("ivanov", "secret1");
        if (c.error.empty()) {
            EXPECT_TRUE(r.messages.errors.empty());
            EXPECT_TRUE(r.ui.shown(Pane::Auth));
            continue;
        }
        EXPECT_EQ(r.messages.errors, std::vector<std::string>{c.error});
        // Ended while choosing: no question, the old answer and the timer untouched, and the
        // login pane back for another try.
        EXPECT_TRUE(r.ui.shown(Pane::Login));
        EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
        EXPECT_FALSE(r.ui.paneEnabled(Pane::Auth));
        EXPECT_EQ(r.shell->state().ExpectedAnswer, "pending");
        EXPECT_EQ(r.timer.interval(), QuestionTimer::kIdleInterval);
    }
}

TEST_F(LoginTest, AdministratorGetsThePageAndTheFolders)
{
    rig.start(); // date_j two days ahead: no reminder
    const std::string journalBefore = rig.journalText();
    // Values the login could disturb: the tab must be reset to none (-1), while CurrentSlot must
    // keep the 3 set on the next line.
    rig.ui.setTabIndex(2);
    rig.shell->state().CurrentSlot = 3;
    rig.login("Admin", kAdminPassword);

    EXPECT_TRUE(rig.ui.shown(Pane::Admin));
    EXPECT_EQ(rig.ui.tabIndex(), -1);
    EXPECT_TRUE(rig.ui.shown(Pane::LogButton));
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Login));
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
    for (const char* f : {"A", "B", "C", "D", "E", "Sh"})
        EXPECT_FALSE(rig.hidden(f)) << f;
    EXPECT_TRUE(rig.messages.messages.empty());
    EXPECT_TRUE(rig.warnLines().empty());
    EXPECT_EQ(rig.journalText(), journalBefore);
    EXPECT_EQ(rig.shell->state().CurrentSlot, 3);
    EXPECT_EQ(rig.timer.interval(), QuestionTimer::kIdleInterval);

    rig.guarded([&] { rig.shell->Button_logClick(); });
    for (const char* f : {"A", "B", "C", "D", "E", "Sh"})
        EXPECT_TRUE(rig.hidden(f)) << f;
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Admin));
    EXPECT_FALSE(rig.ui.paneEnabled(Pane::Admin));
    EXPECT_FALSE(rig.ui.paneVisible(Pane::LogButton));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_EQ(rig.ui.text(Field::Edit_login), "Admin");
}

TEST_F(LoginTest, ReviewReminderComesOnceInTwoDays)
{
    rig.setAdmin(kAdminPassword, "0"); // long past
    rig.start();
    struct Step {
        runtime::DateTime clock;
        bool reminded;
    };
    // Reminded at noon; date_j is then noon + 2 days, which itself is not yet "later".
    const Step steps[] = {{kProvisionedAt, true},
                          {kProvisionedAt + 1.0, false},
                          {kProvisionedAt + 2.0, false},
                          {kProvisionedAt + 2.0 + kClockStep, true},
                          {kProvisionedAt + 3.0, false}};
    // The rig is kept, so each step meets the date saved by an earlier one. The fourth step stores
    // its own time plus two days, four days and one step after the first, and the fifth at three
    // days is quiet.
    for (const Step& s : steps) {
        SCOPED_TRACE(runtime::dateTimeToStr(s.clock));
        rig.messages.messages.clear();
        rig.clock.value = s.clock;
        rig.login("Admin", kAdminPassword);
        EXPECT_EQ(rig.messages.messages.size(), s.reminded ? 1u : 0u);
        if (s.reminded) {
            EXPECT_EQ(rig.messages.messages[0], kReminder);
            // Read from disk: the new date has to outlive the run. Dates count in days, so 2.0 is
            // two days after the login.
            EXPECT_EQ(rig.diskJournal().reminderDate(varnel::kAdminSlot),
                      runtime::dateTimeToStr(s.clock + 2.0));
        }
    }
    EXPECT_TRUE(rig.warnLines().empty());
}

TEST_F(LoginTest, BadDateJEndsTheAdministratorLogin)
{
    rig.setAdmin(kAdminPassword, "");
    rig.start();
    rig.login("Admin", kAdminPassword);
    EXPECT_EQ(rig.messages.errors, std::vector<std::string>{"'' is not a valid date and time."});
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Admin));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_TRUE(rig.hidden("A"));
}

TEST(LoginPasswordField, EmptiedAfterEveryPathTheLoginTextStays)
{
    struct Case {
        const char* path;
        std::string login;
        std::string password;
        bool removeQuestionFile;
    };
    // The path text is more than a label: "error in the scan" is compared below to decide on the
    // journal edit, so both must change together.
    const Case cases[] = {
        {"refused", "ivanov", "wrong", false},
        {"expired", "orlov", "orlov-pass", false},
        {"accepted", "ivanov", "secret1", false},
        {"administrator", "Admin", kAdminPassword, false},
        {"error while choosing the question", "ivanov", "secret1", true},
        {"error in the scan", "nobody", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AuthRig r;
        r.setUser(0, user("ivanov", "secret1"));
        User expired = user("orlov", "orlov-pass");
        expired.date_f = "20.12.2026 12:00:00";
        r.setUser(1, expired);
        // The slot is present in each case but loses its password attribute in one. Otherwise the
        // "refused" case, which also matches no slot, would end in the same error.
        r.setUser(2, user("broken", "12345"));
        if (std::string(c.path) == "error in the scan")
            r.editJournalFile("<User login=\"broken\" password=\"12345\"",
                              "<User login=\"broken\"");
        if (c.removeQuestionFile)
            std::filesystem::remove(r.dir / varnel::files::Quest);
        r.start();
        // Kind 1 needs the question file; with kind 0 the case with the file removed would raise
        // no error.
        r.random.push(1);
        r.login(c.login, c.password);
        EXPECT_EQ(r.ui.text(Field::MaskEdit_password), "");
        EXPECT_EQ(r.ui.text(Field::Edit_login), c.login);
    }
}

TEST(LoginPasswordField, BackFromTheAdministratorsPageEnterAloneIsRefused)
{
    AuthRig rig;
    rig.start();
    rig.login("Admin", kAdminPassword);
    ASSERT_TRUE(rig.ui.shown(Pane::Admin));
    rig.guarded([&] { rig.shell->Button_logClick(); });
    // "Вход" pressed again with nothing typed.
    rig.guarded([&] { rig.shell->Button_okClick(); });
    // The login field still holds "Admin" from before; only the emptied password keeps the page
    // shut, and the log names the administrator.
    EXPECT_EQ(rig.messages.messages, std::vector<std::string>{kRefused});
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Admin));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_TRUE(rig.hidden("A"));
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{rig.line(Warning::AccessDenied, "Admin")});
}

TEST_F(LoginTest, ClearAndExitButtons)
{
    rig.start();
    rig.ui.setText(Field::Edit_login, "ivanov");
    rig.ui.setText(Field::MaskEdit_password, "secret1");
    rig.ui.setText(Field::Edit_AuA, "keep");
    rig.guarded([&] { rig.shell->Button_clearClick(); });
    EXPECT_EQ(rig.ui.text(Field::Edit_login), "");
    EXPECT_EQ(rig.ui.text(Field::MaskEdit_password), "");
    EXPECT_EQ(rig.ui.text(Field::Edit_AuA), "keep");
    EXPECT_EQ(rig.ui.closeRequests, 0);
    rig.guarded([&] { rig.shell->Button_exitClick(); });
    EXPECT_EQ(rig.ui.closeRequests, 1);
}

TEST(LoginQuestionKinds, DrawnEvenly)
{
    AuthRig rig;
    rig.setUser(0, user("ivanov", "secret1"));
    rig.start();
    // The scripted draws run out at once: the fixed-seed generator behind them decides.
    std::array<int, 4> seen{};
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
        rig.login("ivanov", "secret1");
        const std::string label = rig.ui.text(Field::Label_auQ);
        // rfind with position 0 tests for a prefix: the secret function's label ends in a drawn
        // number, so it cannot be compared whole. The other labels are the questions numbered 1 to
        // 3.
        if (label.rfind("Введите значение секретной функции для ", 0) == 0)
            ++seen[0];
        else
            for (int k = 1; k <= 3; ++k)
                if (label == questFileLines()[k])
                    ++seen[k];
    }
    // An unknown label would be counted nowhere and show up here as a sum below 4000.
    EXPECT_EQ(seen[0] + seen[1] + seen[2] + seen[3], draws);
    // Of 4000 draws each kind should get 1000, give or take 200. The generator's seed is fixed, so
    // the counts repeat from run to run.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(seen[k], draws / 4, draws / 20) << "kind " << k;
}

} // namespace
