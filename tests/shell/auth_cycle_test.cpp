// The question timer's cycle on a manual timer: pause and answer phases, the surprising
// transitions of the countdown rules, and the periodic question itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth_rig.h"

namespace {

using auth_test::AuthRig;
using auth_test::kQuestionLines;
using auth_test::User;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;

constexpr std::int64_t kAnswer = QuestionTimer::kAnswerPhase;
constexpr std::int64_t kPause = QuestionTimer::kPausePhase;
constexpr std::int64_t kHour = 3600000;

const char* const kMissedText = " не ответил вовремя на аутентификационный вопрос.";

User ivanov()
{
    User u;
    u.login = "ivanov";
    u.password = "secret1";
    u.ans = {"a1", "a2", "a3"};
    return u;
}

// The user in slot 0 logs in and answers the first question right: the pause phase runs.
void startWorking(AuthRig& r, const User& u)
{
    r.setUser(0, u);
    r.start();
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
    std::string missedLine() const
    {
        return rig.line(" Пользователь ivanov" + std::string(kMissedText));
    }

    AuthRig rig;
};

TEST_F(CycleTest, IdleTicksChangeNothing)
{
    rig.start();
    const auto visibleBefore = rig.ui.visible;
    rig.timer.advance(kHour);
    EXPECT_EQ(rig.ui.visible, visibleBefore);
    EXPECT_TRUE(rig.warnLines().empty());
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

        r.timer.advance(kPause - 1);
        EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
        EXPECT_TRUE(r.ui.shown(Pane::LogButton));
        EXPECT_EQ(r.random.reseeds, 1);

        r.random.push(2);
        r.timer.advance(1);
        EXPECT_TRUE(r.ui.shown(Pane::Auth));
        EXPECT_FALSE(r.ui.paneVisible(Pane::LogButton));
        EXPECT_FALSE(r.ui.paneEnabled(Pane::LogButton));
        EXPECT_FALSE(r.ui.paneVisible(Pane::Login));
        EXPECT_EQ(r.ui.text(Field::Edit_AuA), "");
        EXPECT_EQ(r.ui.text(Field::Label_auQ), kQuestionLines[2]);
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
    rig.timer.advance(kAnswer - 1);
    EXPECT_TRUE(rig.warnLines().empty());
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
    EXPECT_EQ(lines[2], rig.line(" Пользователь ivanov был аннулирован."));
    EXPECT_EQ(rig.messages.messages,
              std::vector<std::string>{"Логин аннулирован, перерегистрируйтесь"});
}

TEST_F(CycleTest, QuestionComesOverTheLoginPaneAfterButtonLog)
{
    rig.start();
    loginAsking(1);
    rig.answerRight();
    rig.timer.advance(100000);
    rig.guarded([&] { rig.shell->Button_logClick(); });
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_TRUE(rig.hidden("A"));

    rig.random.push(0);
    rig.random.push(4);
    rig.timer.advance(kPause - 100000);
    EXPECT_TRUE(rig.ui.shown(Pane::Auth));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_EQ(rig.ui.text(Field::Label_auQ), "Введите значение секретной функции для 4");
    EXPECT_EQ(rig.shell->state().ExpectedAnswer, "8");

    rig.timer.advance(kAnswer);
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{missedLine()});
}

TEST_F(CycleTest, AnswerPhaseRunsOnThroughTheAdministratorsVisit)
{
    rig.start();
    loginAsking(1);
    rig.login("Admin", "adminpass");
    EXPECT_TRUE(rig.ui.shown(Pane::Admin));
    rig.timer.advance(kAnswer);
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{missedLine()});
    EXPECT_TRUE(rig.ui.shown(Pane::Admin));
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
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
        {{1}, "3", kQuestionLines[1], "a1"},
        {{3}, "5", kQuestionLines[5], "a3"},
        {{3}, "0", "6", "a3"},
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
        u.ask[1] = c.ask;
        startWorking(r, u);
        if (c.removeFile)
            std::filesystem::remove(r.dir / varnel::files::Quest);
        r.random.push(c.kind);
        r.random.push(5);
        const std::string expectedBefore = r.shell->state().ExpectedAnswer;
        r.timer.advance(kPause);

        EXPECT_EQ(r.messages.errors, std::vector<std::string>{c.error});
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
