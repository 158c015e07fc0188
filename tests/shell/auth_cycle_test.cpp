// SPDX-License-Identifier: GPL-3.0-or-later
// The question timer's cycle on a manual timer: pause and answer phases, the surprising
// transitions of the countdown rules, and the periodic question itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthRig.h"
#include "runtime/DateTime.h"
#include "shell/Warnings.h"

namespace {

using auth_test::AuthRig;
using auth_test::ivanov;
using auth_test::User;
using testing_support::kAdminPassword;
using testing_support::questFileLines;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;

// The cycle's lengths as the person meets them, written out in milliseconds rather than taken
// from the timer: a pause or an answer time of any other length fails the tests below.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kAnswer = kSecond * 60 * 2;
constexpr std::int64_t kPause = kSecond * 60 * 5;
constexpr std::int64_t kHour = 3600000;

using varnel::Warning;

// The user in slot 0 logs in and answers the first question right: the pause phase runs.
void startWorking(AuthRig& r, const User& u)
{
    // The slot is filled before start(), so the user is already in the journal when the shell
    // starts.
    r.setUser(0, u);
    r.start();
    // The draw has to be queued before login(), which uses it at once to choose the question. Kind
    // 1 asks control question 1, so a caller may spoil ask[1] or ask[2] and still get through this
    // login.
    r.random.push(1);
    r.login(u.login, u.password);
    r.answerRight();
}

class CycleTest : public ::testing::Test {
protected:
    void SetUp() override { rig.setUser(1, ivanov()); }
    void loginAsking(int kind)
    {
        rig.random.push(kind);
        rig.login("ivanov", "secret1");
    }
    std::string missedLine() const { return rig.line(Warning::MissedAnswer, "ivanov"); }

    AuthRig rig;
};

TEST_F(CycleTest, IdleTicksChangeNothing)
{
    rig.start();
    // A copy of the whole visibility state is kept, so a change to any pane during the idle hour
    // fails the comparison.
    const auto visibleBefore = rig.ui.visible;
    rig.timer.advance(kHour);
    EXPECT_EQ(rig.ui.visible, visibleBefore);
    EXPECT_TRUE(rig.warnLines().empty());
    // The generator is reseeded when a question is chosen, so zero reseeds means that no idle tick
    // tried to ask one.
    EXPECT_EQ(rig.random.reseeds, 0);
    EXPECT_EQ(rig.timer.interval(), QuestionTimer::kIdleInterval);
    EXPECT_TRUE(rig.timer.running());
}

TEST_F(CycleTest, RightAnswerGivesExactlyFiveMinutesThenAFreshQuestion)
{
    for (const std::int64_t answeredAfter :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{60000}, kAnswer - 1}) {
        SCOPED_TRACE(answeredAfter);
        AuthRig r;
        const User u = ivanov();
        r.setUser(0, u);
        r.start();
        r.random.push(1);
        r.login("ivanov", "secret1");
        r.timer.advance(answeredAfter);
        r.answerRight();
        r.ui.setText(Field::Edit_AuA, "old answer");

        // 4:59 and a hair past it ask nothing; 5:00 asks.
        for (const std::int64_t step : {kPause - kSecond, kSecond - 1}) {
            r.timer.advance(step);
            EXPECT_FALSE(r.ui.paneVisible(Pane::Auth)) << r.timer.now();
            EXPECT_TRUE(r.ui.shown(Pane::LogButton));
            EXPECT_EQ(r.random.reseeds, 1);
        }

        r.random.push(2);
        r.timer.advance(1);
        EXPECT_TRUE(r.ui.shown(Pane::Auth));
        EXPECT_FALSE(r.ui.paneVisible(Pane::LogButton));
        EXPECT_FALSE(r.ui.paneEnabled(Pane::LogButton));
        EXPECT_FALSE(r.ui.paneVisible(Pane::Login));
        EXPECT_EQ(r.ui.text(Field::Edit_AuA), "");
        EXPECT_EQ(r.ui.text(Field::Label_auQ), questFileLines()[2]);
        EXPECT_EQ(r.shell->state().ExpectedAnswer, u.ans[1]);
        EXPECT_EQ(r.random.reseeds, 2);
        EXPECT_EQ(r.timer.interval(), QuestionTimer::kAnswerPhase);
        EXPECT_EQ(r.timer.remaining(), kAnswer);
        EXPECT_TRUE(r.warnLines().empty());
        // Folders stay as the right answer set them.
        EXPECT_FALSE(r.hidden("A"));
        EXPECT_TRUE(r.hidden("Sh"));
    }
}

TEST_F(CycleTest, MissedAnswerStopsTheTimerForGood)
{
    rig.start();
    loginAsking(3);
    // 1:59 and a hair past it leave the question open; 2:00 counts it missed.
    for (const std::int64_t step : {kAnswer - kSecond, kSecond - 1}) {
        rig.timer.advance(step);
        EXPECT_TRUE(rig.warnLines().empty()) << rig.timer.now();
        EXPECT_TRUE(rig.ui.paneVisible(Pane::Auth));
        EXPECT_EQ(rig.shell->state().WrongAnswers[1], 0);
    }
    rig.timer.advance(1);

    EXPECT_FALSE(rig.timer.running());
    EXPECT_EQ(rig.timer.interval(), QuestionTimer::kAnswerPhase);
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
    EXPECT_FALSE(rig.ui.paneEnabled(Pane::Auth));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{missedLine()});
    EXPECT_EQ(rig.shell->state().WrongAnswers[1], 1);

    rig.timer.advance(24 * kHour);
    EXPECT_EQ(rig.warnLines().size(), 1u);
    EXPECT_EQ(rig.shell->state().WrongAnswers[1], 1);

    // The next login starts a fresh two minutes.
    loginAsking(1);
    EXPECT_TRUE(rig.timer.running());
    EXPECT_EQ(rig.timer.remaining(), kAnswer);
}

TEST_F(CycleTest, SecondLoginDuringTheAnswerPhaseGetsOnlyTheRest)
{
    rig.start();
    loginAsking(1);
    rig.timer.advance(30000);
    rig.answerWrong();
    rig.timer.advance(20000);
    loginAsking(0);
    EXPECT_TRUE(rig.ui.shown(Pane::Auth));
    EXPECT_EQ(rig.timer.remaining(), kAnswer - 50000);

    rig.timer.advance(kAnswer - 50000);
    const std::vector<std::string> lines = rig.warnLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], missedLine());
    EXPECT_EQ(lines[2], rig.line(Warning::Annulled, "ivanov"));
    EXPECT_EQ(rig.messages.messages,
              std::vector<std::string>{std::string(
                  "Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору")});
}

TEST_F(CycleTest, ButtonLogEndsThePauseSoNoQuestionFollowsTheUser)
{
    rig.start();
    loginAsking(1);
    rig.answerRight();
    // The button is pressed 100 seconds into the pause, when no question is pending, so leaving
    // costs the user nothing.
    rig.timer.advance(100000);
    rig.guarded([&] { rig.shell->Button_logClick(); });
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
    EXPECT_TRUE(rig.hidden("A"));
    // The timer is stopped, not left to finish the pause; otherwise the periodic question would
    // open over the login pane and then be charged as missed.
    EXPECT_FALSE(rig.timer.running());

    // Past the five minutes and far beyond: no question over the login pane, nothing counted.
    rig.timer.advance(kPause + kHour);
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    // The single reseed belongs to the login, so no second question was even drawn.
    EXPECT_EQ(rig.random.reseeds, 1);
    EXPECT_TRUE(rig.warnLines().empty());
    EXPECT_EQ(rig.shell->state().WrongAnswers[1], 0);
    EXPECT_TRUE(rig.messages.messages.empty());

    // The user's next login starts a fresh two minutes.
    loginAsking(2);
    EXPECT_TRUE(rig.ui.shown(Pane::Auth));
    // Unlike a return during the answer phase, this login gets the full time, because leaving in
    // the pause left no countdown behind.
    EXPECT_EQ(rig.timer.remaining(), kAnswer);
}

// "Окно регистрации" while a question is pending: the question is not escaped, but its expiry
// calls nobody back to the screen.
TEST_F(CycleTest, ButtonLogDuringTheAnswerPhaseStillCountsTheMissedAnswer)
{
    struct Case {
        bool failedBefore;
        std::vector<Warning> log; // the events of ivanov's lines
    };
    const Case cases[] = {
        {false, {Warning::MissedAnswer}},
        {true, {Warning::WrongAnswer, Warning::MissedAnswer, Warning::Annulled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedBefore ? "second failure" : "first failure");
        AuthRig r;
        r.setUser(1, ivanov());
        r.start();
        r.random.push(1);
        r.login("ivanov", "secret1");
        if (c.failedBefore) {
            r.answerWrong();
            r.random.push(2);
            r.login("ivanov", "secret1");
        }
        r.timer.advance(30000);
        r.guarded([&] { r.shell->Button_logClick(); });
        EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
        EXPECT_TRUE(r.ui.shown(Pane::Login));
        EXPECT_TRUE(r.timer.running());

        r.timer.advance(kAnswer - 30000);
        std::vector<std::string> expected;
        for (const Warning event : c.log)
            expected.push_back(r.line(event, "ivanov"));
        EXPECT_EQ(r.warnLines(), expected);
        // Nothing pops up: no box, the panes as they were.
        EXPECT_TRUE(r.messages.messages.empty());
        EXPECT_TRUE(r.messages.errors.empty());
        EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
        EXPECT_TRUE(r.ui.shown(Pane::Login));
        EXPECT_FALSE(r.timer.running());
        EXPECT_EQ(r.diskJournal().login(1), c.failedBefore ? "" : "ivanov");
        EXPECT_EQ(r.shell->state().WrongAnswers[1], c.failedBefore ? 0 : 1);
    }
}

TEST_F(CycleTest, BackAfterButtonLogWithinTheAnswerPhaseKeepsItsCountdown)
{
    rig.start();
    loginAsking(1);
    rig.timer.advance(30000);
    rig.guarded([&] { rig.shell->Button_logClick(); });
    rig.timer.advance(20000);
    loginAsking(3);
    EXPECT_TRUE(rig.ui.shown(Pane::Auth));
    EXPECT_EQ(rig.ui.text(Field::Label_auQ), questFileLines()[3]);
    EXPECT_EQ(rig.timer.remaining(), kAnswer - 50000);

    // Present again: the missed answer sends the user to the login pane as usual.
    rig.timer.advance(kAnswer - 50000);
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{missedLine()});
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
}

// A question pending for one user when another login is accepted: the first user is charged at
// that moment and the next user gets the whole two minutes. Refused logins change nothing.
TEST(CycleUsersInTurn, AFailureCountsOnlyAgainstTheUserWhoWasAsked)
{
    struct Case {
        const char* what;
        bool firstFailedBefore;
        std::string login; // at 30 s into ivanov's question
        std::string password;
        std::vector<std::string> logAt30s; // whole event texts
        int currentSlot;
        std::int64_t remaining; // of the answer phase after that login
        std::vector<std::string> logAt2min;
    };
    const std::string wrong = varnel::warningText(Warning::WrongAnswer, "ivanov");
    const std::string missed = varnel::warningText(Warning::MissedAnswer, "ivanov");
    const std::string petrovMissed = varnel::warningText(Warning::MissedAnswer, "petrov");
    const std::string annulled = varnel::warningText(Warning::Annulled, "ivanov");
    const std::string orlovExpired = varnel::warningText(Warning::PasswordExpired, "orlov");
    const std::string petrovRefused = varnel::warningText(Warning::AccessDenied, "petrov");
    const Case cases[] = {
        {"another user", false, "petrov", "qwerty", {missed}, 0, kAnswer, {missed}},
        {"another user at the second failure",
         true,
         "petrov",
         "qwerty",
         {wrong, missed, annulled},
         0,
         kAnswer,
         {wrong, missed, annulled}},
        {"expired password in between",
         false,
         "orlov",
         "orlov-pass",
         {orlovExpired},
         1,
         kAnswer - 30000,
         {orlovExpired, missed}},
        {"refused login in between",
         false,
         "petrov",
         "wrong",
         {petrovRefused},
         1,
         kAnswer - 30000,
         {petrovRefused, missed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AuthRig r;
        r.setUser(1, ivanov());
        User petrov = ivanov();
        petrov.login = "petrov";
        petrov.password = "qwerty";
        r.setUser(0, petrov);
        User orlov = ivanov();
        orlov.login = "orlov";
        orlov.password = "orlov-pass";
        orlov.date_f = "20.12.2026 12:00:00";
        r.setUser(2, orlov);
        r.start();
        r.random.push(1);
        r.login("ivanov", "secret1");
        if (c.firstFailedBefore) {
            r.answerWrong();
            r.random.push(1);
            r.login("ivanov", "secret1");
        }
        r.timer.advance(30000);
        r.random.push(2);
        r.login(c.login, c.password);
        const auto lines = [&](const std::vector<std::string>& texts) {
            std::vector<std::string> out;
            for (const std::string& t : texts)
                out.push_back(runtime::dateTimeToStr(r.clock.value) + t);
            return out;
        };
        EXPECT_EQ(r.warnLines(), lines(c.logAt30s));
        EXPECT_EQ(r.shell->state().CurrentSlot, c.currentSlot);
        EXPECT_EQ(r.timer.remaining(), c.remaining);
        // The annulment of a user who is not at the screen shows no box to the one who is.
        EXPECT_EQ(r.messages.messages.size(),
                  c.login == "petrov" && c.password == "qwerty" ? 0u : 1u);
        EXPECT_TRUE(r.messages.errors.empty());

        // At ivanov's two minutes only a question still pending for ivanov counts.
        r.timer.advance(kAnswer - 30000);
        EXPECT_EQ(r.warnLines(), lines(c.logAt2min));
        if (c.currentSlot == 0) {
            // petrov's own two minutes run out at 30 s + 2 min.
            r.timer.advance(30000);
            std::vector<std::string> more = c.logAt2min;
            more.push_back(petrovMissed);
            EXPECT_EQ(r.warnLines(), lines(more));
        }
        EXPECT_TRUE(r.messages.errors.empty());
    }
}

TEST(CycleUsersInTurn, TheAdministratorsLoginChargesThePendingQuestion)
{
    struct Case {
        bool failedBefore;
        std::vector<Warning> log; // the events of ivanov's lines
    };
    const Case cases[] = {
        {false, {Warning::MissedAnswer}},
        {true, {Warning::WrongAnswer, Warning::MissedAnswer, Warning::Annulled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedBefore ? "second failure" : "first failure");
        AuthRig r;
        r.setUser(1, ivanov());
        r.start();
        r.random.push(1);
        r.login("ivanov", "secret1");
        if (c.failedBefore)
            r.answerWrong();
        r.timer.advance(30000);
        r.login("Admin", kAdminPassword);
        std::vector<std::string> expected;
        for (const Warning event : c.log)
            expected.push_back(r.line(event, "ivanov"));
        EXPECT_EQ(r.warnLines(), expected);
        EXPECT_TRUE(r.ui.shown(Pane::Admin));
        EXPECT_FALSE(r.ui.paneVisible(Pane::Login));
        EXPECT_FALSE(r.timer.running());

        // Nothing comes up over the open page afterwards.
        r.timer.advance(kHour);
        EXPECT_EQ(r.warnLines(), expected);
        EXPECT_TRUE(r.messages.messages.empty());
        EXPECT_TRUE(r.messages.errors.empty());
        EXPECT_TRUE(r.ui.shown(Pane::Admin));
        EXPECT_FALSE(r.ui.paneVisible(Pane::Login));
        EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
    }
}

TEST_F(CycleTest, PeriodicQuestionKinds)
{
    struct Case {
        std::vector<int> draws;
        std::string ask; // of control question 3
        std::string label;
        std::string expected;
    };
    const Case cases[] = {
        {{0, 0}, "3", "Введите значение секретной функции для 0", "0"},
        {{1}, "3", questFileLines()[1], "a1"},
        {{3}, "5", questFileLines()[5], "a3"},
        {{3}, "0", questFileLines()[0], "a3"},
        {{3}, "99", "", "a3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AuthRig r;
        User u = ivanov();
        u.ask[2] = c.ask;
        startWorking(r, u);
        for (const int d : c.draws)
            r.random.push(d);
        r.timer.advance(kPause);
        EXPECT_TRUE(r.messages.errors.empty());
        EXPECT_TRUE(r.ui.shown(Pane::Auth));
        EXPECT_EQ(r.ui.text(Field::Label_auQ), c.label);
        EXPECT_EQ(r.shell->state().ExpectedAnswer, c.expected);
    }
}

TEST_F(CycleTest, PeriodicQuestionFileErrors)
{
    struct Case {
        int kind;
        std::string ask;
        bool removeFile;
        std::string error;
    };
    // The order differs from the login's. There the question number is read before the file and
    // the secret function needs no file; here the file comes first for every kind, so a bad number
    // in a missing file reports the file.
    const Case cases[] = {
        {0, "1", true, "File not found."}, // opened for every kind, the secret function too
        {2, "1", true, "File not found."},
        {2, "x", false, "'x' is not a valid integer value."},
        {2, "x", true, "File not found."}, // the file is opened before the number is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error + " kind " + std::to_string(c.kind));
        AuthRig r;
        User u = ivanov();
        // ask[1] belongs to kind 2, while the login asks kind 1, so the bad number is first met by
        // the periodic question.
        u.ask[1] = c.ask;
        startWorking(r, u);
        if (c.removeFile)
            std::filesystem::remove(r.dir / varnel::files::Quest);
        r.random.push(c.kind);
        // This is the argument for kind 0. The other kinds need only the first draw.
        r.random.push(5);
        const std::string expectedBefore = r.shell->state().ExpectedAnswer;
        r.timer.advance(kPause);

        EXPECT_EQ(r.messages.errors, std::vector<std::string>{c.error});
        // An error in the tick has to stop the timer, or the same error box would come back with
        // every later tick.
        EXPECT_FALSE(r.timer.running());
        EXPECT_FALSE(r.ui.paneVisible(Pane::LogButton));
        EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
        EXPECT_EQ(r.shell->state().ExpectedAnswer, expectedBefore);
        // No further question until the next login.
        r.timer.advance(kHour);
        EXPECT_EQ(r.messages.errors.size(), 1u);
        EXPECT_TRUE(r.warnLines().empty());
    }
}

} // namespace
