// SPDX-License-Identifier: GPL-3.0-or-later
// What the person sees of the authentication cycle: the question calls the person to the window
// with the answer field ready, the pane counts the time left down on the question timer's clock,
// and a failed answer hides the folders again and says in the login pane what happened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthRig.h"
#include "shell/Warnings.h"

namespace {

using auth_test::AuthRig;
using auth_test::ivanov;
using auth_test::User;
using varnel::FailureKind;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;
using varnel::Warning;

constexpr std::int64_t kAnswer = QuestionTimer::kAnswerPhase;
constexpr std::int64_t kPause = QuestionTimer::kPausePhase;

const char* const kFolders[] = {"A", "B", "C", "D", "E", "Sh"};

// The user of slot 0 logs in with control question 1 and answers it right: the working state.
void startWorking(AuthRig& r)
{
    r.setUser(0, ivanov());
    r.start();
    r.random.push(1);
    r.login("ivanov", "secret1");
    r.answerRight();
}

TEST(QuestionAttention, ThePeriodicQuestionCallsThePersonAndTheAnswerFieldHasTheFocus)
{
    AuthRig r;
    r.setUser(0, ivanov());
    r.start();
    r.random.push(1);
    r.login("ivanov", "secret1");
    // At the login the person is at the window already: the answer field takes the keys.
    EXPECT_EQ(r.ui.focused, Field::Edit_AuA);
    EXPECT_EQ(r.ui.attentionRequests, 0);

    r.answerRight();
    r.ui.focused.reset();
    r.random.push(2);
    r.timer.advance(kPause - 1);
    EXPECT_EQ(r.ui.attentionRequests, 0);
    r.timer.advance(1);
    ASSERT_TRUE(r.ui.shown(Pane::Auth));
    EXPECT_EQ(r.ui.attentionRequests, 1);
    EXPECT_EQ(r.ui.focused, Field::Edit_AuA);
    EXPECT_TRUE(r.messages.errors.empty());
}

TEST(QuestionAttention, TheTimeLeftCountsDownOnTheQuestionTimersClock)
{
    AuthRig r;
    r.setUser(0, ivanov());
    r.start();
    r.random.push(1);
    r.login("ivanov", "secret1");
    // Shown at once with the question.
    EXPECT_EQ(r.ui.text(Field::Label_timeLeft), "Осталось на ответ: 2:00");

    // Milliseconds since the question, in order; a second begun counts as left.
    const struct {
        std::int64_t at;
        const char* shown;
    } steps[] = {
        {0, "Осталось на ответ: 2:00"},      {1, "Осталось на ответ: 2:00"},
        {999, "Осталось на ответ: 2:00"},    {1000, "Осталось на ответ: 1:59"},
        {50999, "Осталось на ответ: 1:10"},  {51000, "Осталось на ответ: 1:09"},
        {60000, "Осталось на ответ: 1:00"},  {60001, "Осталось на ответ: 1:00"},
        {61000, "Осталось на ответ: 0:59"},  {110000, "Осталось на ответ: 0:10"},
        {119999, "Осталось на ответ: 0:01"},
    };
    std::int64_t now = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        r.timer.advance(step.at - now);
        now = step.at;
        EXPECT_EQ(r.shell->showTimeLeft(), kAnswer - step.at);
        EXPECT_EQ(r.ui.text(Field::Label_timeLeft), step.shown);
    }
    // The time is up: the missed answer puts the pane away, and nothing counts down any more.
    r.timer.advance(1);
    EXPECT_EQ(r.shell->showTimeLeft(), -1);
    EXPECT_EQ(r.ui.text(Field::Label_timeLeft), "");
}

TEST(QuestionAttention, TheTimeLeftIsShownOnlyWhileAnAnswerIsAwaitedInThePane)
{
    AuthRig r;
    r.setUser(0, ivanov());
    r.start();
    r.random.push(1);
    r.login("ivanov", "secret1");
    r.timer.advance(10000);
    r.answerWrong();
    // Back at the login pane: the phase runs on, but no pane awaits an answer.
    EXPECT_EQ(r.shell->showTimeLeft(), -1);
    EXPECT_EQ(r.ui.text(Field::Label_timeLeft), "");

    // In again 20 s later: the rest of the first two minutes.
    r.timer.advance(20000);
    r.random.push(2);
    r.login("ivanov", "secret1");
    EXPECT_EQ(r.ui.text(Field::Label_timeLeft), "Осталось на ответ: 1:30");

    r.answerRight();
    EXPECT_EQ(r.shell->showTimeLeft(), -1);
    EXPECT_EQ(r.ui.text(Field::Label_timeLeft), "");

    // The next question after the pause has two whole minutes.
    r.random.push(3);
    r.timer.advance(kPause);
    ASSERT_TRUE(r.ui.shown(Pane::Auth));
    EXPECT_EQ(r.ui.text(Field::Label_timeLeft), "Осталось на ответ: 2:00");
}

TEST(QuestionAttention, TimeLeftText)
{
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {-1, "Осталось на ответ: 0:00"},       {0, "Осталось на ответ: 0:00"},
        {1, "Осталось на ответ: 0:01"},        {1000, "Осталось на ответ: 0:01"},
        {1001, "Осталось на ответ: 0:02"},     {9000, "Осталось на ответ: 0:09"},
        {59001, "Осталось на ответ: 1:00"},    {61000, "Осталось на ответ: 1:01"},
        {kAnswer, "Осталось на ответ: 2:00"},  {kPause, "Осталось на ответ: 5:00"},
        {3600000, "Осталось на ответ: 60:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnel::Shell::timeLeftText(c.ms), c.text) << c.ms;
}

// A failed periodic answer, the first or the second of the user in this run.
struct FailureCase {
    const char* what;
    FailureKind kind;
    bool failedBefore;
    const char* reason;
    std::vector<std::string> messages;
    // The line below the reason: one more failure annuls the login.
    const char* lastChance;
};

constexpr const char* kLastChance = "Ещё одна ошибка до перезапуска оболочки аннулирует вход.";

class FailedAnswer : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedAnswer, HidesTheFoldersAndSaysWhyInTheLoginPane)
{
    const FailureCase& c = GetParam();
    AuthRig r;
    r.setUser(0, ivanov());
    r.start();
    if (c.failedBefore) {
        r.random.push(1);
        r.login("ivanov", "secret1");
        r.answerWrong();
    }
    r.random.push(1);
    r.login("ivanov", "secret1");
    r.answerRight();
    for (const char* folder : {"A", "B", "C", "D", "E"})
        ASSERT_FALSE(r.hidden(folder)) << folder;
    ASSERT_EQ(r.ui.text(Field::Edit_login), "ivanov");

    // The periodic question, then the failure.
    r.random.push(2);
    r.timer.advance(kPause);
    ASSERT_TRUE(r.ui.shown(Pane::Auth));
    r.ui.focused.reset();
    if (c.kind == FailureKind::WrongAnswer)
        r.answerWrong();
    else
        r.timer.advance(kAnswer);

    EXPECT_TRUE(r.messages.errors.empty());
    for (const char* folder : kFolders)
        EXPECT_TRUE(r.hidden(folder)) << folder;
    EXPECT_TRUE(r.ui.shown(Pane::Login));
    EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
    EXPECT_FALSE(r.ui.paneVisible(Pane::LogButton));
    EXPECT_EQ(r.ui.text(Field::Edit_login), "Логин");
    EXPECT_EQ(r.ui.focused, Field::Edit_login);
    EXPECT_EQ(r.ui.text(Field::Label_reason), c.reason);
    EXPECT_EQ(r.ui.text(Field::Label_lastChance), c.lastChance);
    // Only the annulment has its box.
    EXPECT_EQ(r.messages.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedAnswer,
    ::testing::Values(
        FailureCase{"Wrong",
                    FailureKind::WrongAnswer,
                    false,
                    "Ответ на вопрос неверен. Войдите снова.",
                    {},
                    kLastChance},
        FailureCase{"Missed",
                    FailureKind::MissedAnswer,
                    false,
                    "Время на ответ вышло. Войдите снова.",
                    {},
                    kLastChance},
        FailureCase{"WrongAndAnnulled",
                    FailureKind::WrongAnswer,
                    true,
                    "Ответ на вопрос неверен. Логин аннулирован.",
                    {"Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору"},
                    ""},
        FailureCase{"MissedAndAnnulled",
                    FailureKind::MissedAnswer,
                    true,
                    "Время на ответ вышло. Логин аннулирован.",
                    {"Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору"},
                    ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FailedAnswerReason, LastsUntilTheNextLoginOrTheWayBack)
{
    struct Case {
        const char* what;
        bool accepted; // the next login goes through, or is refused
    };
    for (const Case c : {Case{"refused", false}, Case{"accepted", true}}) {
        SCOPED_TRACE(c.what);
        AuthRig r;
        startWorking(r);
        r.random.push(2);
        r.timer.advance(kPause);
        r.answerWrong();
        ASSERT_NE(r.ui.text(Field::Label_reason), "");
        ASSERT_EQ(r.ui.text(Field::Label_lastChance), kLastChance);
        r.random.push(3);
        r.login("ivanov", c.accepted ? "secret1" : "wrong");
        EXPECT_EQ(r.ui.text(Field::Label_reason), "");
        EXPECT_EQ(r.ui.text(Field::Label_lastChance), "");
        EXPECT_EQ(r.ui.shown(Pane::Auth), c.accepted);
    }
}

TEST(FailedAnswerReason, AFailureCountedForAUserWhoLeftKeepsTheNextUsersLogin)
{
    AuthRig r;
    User petrov = ivanov();
    petrov.login = "petrov";
    petrov.password = "qwerty1";
    r.setUser(0, ivanov());
    r.setUser(1, petrov);
    r.start();
    r.random.push(1);
    r.login("ivanov", "secret1");
    r.answerWrong();
    const std::string reason = r.ui.text(Field::Label_reason);
    ASSERT_NE(reason, "");

    // Another user takes the screen: ivanov's pending question counts as missed, his second
    // failure, without a word to petrov, whose login stays in the field.
    r.random.push(1);
    r.login("petrov", "qwerty1");
    const std::vector<std::string> lines = r.warnLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], r.line(Warning::MissedAnswer, "ivanov"));
    EXPECT_EQ(lines.back(), r.line(Warning::Annulled, "ivanov"));
    EXPECT_TRUE(r.messages.messages.empty());
    EXPECT_EQ(r.ui.text(Field::Edit_login), "petrov");
    EXPECT_EQ(r.ui.text(Field::Label_reason), "");
    EXPECT_TRUE(r.ui.shown(Pane::Auth));
    EXPECT_EQ(r.ui.focused, Field::Edit_AuA);
    for (const char* folder : kFolders)
        EXPECT_TRUE(r.hidden(folder)) << folder;
}

} // namespace
