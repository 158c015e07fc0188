// SPDX-License-Identifier: GPL-3.0-or-later
// The control questions of a registration: drawn anew at every registration, they accept no
// earlier answer until "Сделано" stores the user's own, "Сделано" refuses an empty answer, the
// administrator is asked before leaving them unanswered, and no question is drawn twice while
// the question file has others.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "ShellRig.h"
#include "runtime/FolderAttributes.h"
#include "runtime/Messages.h"

namespace {

using testing_support::FakeShellUi;
using testing_support::ShellRig;
using varnel::Field;
using varnel::Pane;

constexpr const char* kRefusedEmpty = "Введите ответы на все три контрольных вопроса.";

class AdminQuestions : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_rig.start();
        ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
        logIn("Admin", testing_support::kAdminPassword);
        ASSERT_TRUE(ui().shown(Pane::Admin));
    }

    FakeShellUi& ui() { return m_rig.ui; }
    void run(void (varnel::Shell::*handler)())
    {
        runtime::guarded(m_rig.messages, [&] { (m_rig.shell.*handler)(); });
    }
    void logIn(const std::string& login, const std::string& password)
    {
        ui().setText(Field::Edit_login, login);
        ui().setText(Field::MaskEdit_password, password);
        run(&varnel::Shell::Button_okClick);
    }
    void selectTab(int index)
    {
        ui().tab = index;
        run(&varnel::Shell::TabControl1Change);
    }
    // Registers the user "smirnov" / "пароль12" with every right into `slot`, drawing the
    // question numbers 1 + draws.
    void registerSmirnov(int slot, std::vector<int> draws = {0, 1, 2})
    {
        selectTab(slot);
        ui().setText(Field::Edit_name, "smirnov");
        ui().setText(Field::MaskEdit_pas, "пароль12");
        for (int letter = 0; letter < 5; ++letter)
            ui().setRightChecked(letter, true);
        for (int draw : draws)
            m_rig.random.push(draw);
        run(&varnel::Shell::Button_changeClick);
        ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
        ASSERT_TRUE(ui().shown(Pane::Questions));
    }
    void typeAnswers(const std::array<std::string, 3>& answers)
    {
        ui().setText(Field::Edit_q1, answers[0]);
        ui().setText(Field::Edit_q2, answers[1]);
        ui().setText(Field::Edit_q3, answers[2]);
    }
    void answer(const std::array<std::string, 3>& answers)
    {
        typeAnswers(answers);
        run(&varnel::Shell::Button_qClick);
    }
    std::string answerOf(int slot, int question) { return m_rig.journal().answer(slot, question); }

    ShellRig m_rig;
};

// The complaint: a right changed and the page left, and the user is let in with the answer to
// the previous question, while the right answer to the new one is refused.
TEST_F(AdminQuestions, ANewRegistrationAcceptsNoEarlierAnswer)
{
    registerSmirnov(0, {0, 1, 2});
    answer({"борщ", "Шарик", "Тверь"});
    ASSERT_FALSE(ui().paneVisible(Pane::Questions));

    // Again, with one right less; the administrator leaves the new questions unanswered.
    registerSmirnov(0, {3, 4, 5});
    for (int q : {0, 1, 2})
        EXPECT_EQ(answerOf(0, q), varnel::kUnanswered) << q;
    ui().leaveReplies = {true};
    run(&varnel::Shell::Button_logClick);
    ASSERT_TRUE(ui().shown(Pane::Login));

    // Whichever control question the login draws, it is not asked: the secret function is.
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        m_rig.random.push(kind);
        m_rig.random.push(4);
        logIn("smirnov", "пароль12");
        ASSERT_TRUE(ui().shown(Pane::Auth));
        EXPECT_EQ(ui().text(Field::Label_auQ), "Введите значение секретной функции для 4");
        EXPECT_EQ(m_rig.shell.state().ExpectedAnswer,
                  varnel::Shell::secretFunction(4, testing_support::kSecretAngle));
    }
    // The old answer opens nothing.
    ui().setText(Field::Edit_AuA, "борщ");
    run(&varnel::Shell::Button_AuOkClick);
    EXPECT_TRUE(ui().shown(Pane::Login));
    EXPECT_EQ(m_rig.shell.state().WrongAnswers[0], 1);
    EXPECT_TRUE(runtime::isFolderHidden(m_rig.at("A")));
    EXPECT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
}

TEST_F(AdminQuestions, TheUnansweredMarkIsKeptAcrossAShutdownAndReadByTheNextRun)
{
    registerSmirnov(1);
    ui().leaveReplies = {true};
    run(&varnel::Shell::Button_closeClick);
    ASSERT_EQ(ui().closeRequests, 1);
    m_rig.close();
    ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();

    FakeShellUi nextUi;
    testing_support::ManualQuestionTimer timer;
    varnel::Shell next(nextUi, timer, m_rig.services());
    runtime::guarded(m_rig.messages, [&] { next.FormCreate(); });
    ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
    for (int q : {0, 1, 2})
        EXPECT_EQ(next.state().XMLDocument1.answer(1, q), varnel::kUnanswered) << q;
    for (const std::string& line : m_rig.warnLines())
        EXPECT_EQ(line.find("Сигнатура"), std::string::npos) << line;

    m_rig.random.push(2);
    m_rig.random.push(7);
    nextUi.setText(Field::Edit_login, "smirnov");
    nextUi.setText(Field::MaskEdit_password, "пароль12");
    runtime::guarded(m_rig.messages, [&] { next.Button_okClick(); });
    EXPECT_EQ(nextUi.text(Field::Label_auQ), "Введите значение секретной функции для 7");
    runtime::guarded(m_rig.messages, [&] { next.FormClose(); });
}

TEST_F(AdminQuestions, AFailedDrawLeavesNoEarlierAnswerEither)
{
    registerSmirnov(2);
    answer({"один", "два", "три"});
    // A new user in the same slot, and the question file cannot be read: the old user's
    // questions stay, but not the old user's answers.
    std::filesystem::remove(m_rig.at(varnel::files::Quest));
    selectTab(2);
    ui().setText(Field::Edit_name, "kuznetsov");
    ui().setText(Field::MaskEdit_pas, "пароль34");
    run(&varnel::Shell::Button_changeClick);
    EXPECT_EQ(m_rig.messages.errors, std::vector<std::string>{"File not found."});
    EXPECT_FALSE(ui().paneVisible(Pane::Questions));
    const varnel::Journal onDisk = m_rig.journalOnDisk();
    for (int q : {0, 1, 2})
        EXPECT_EQ(onDisk.answer(2, q), varnel::kUnanswered) << q;
}

// The ways off the page or its slot while drawn questions wait for their answers.
enum class Exit { LogButton, OtherTab, CloseButton };

struct LeaveCase {
    const char* what;
    Exit exit;
    bool leave; // the administrator's reply
};

class LeavingUnanswered : public AdminQuestions, public ::testing::WithParamInterface<LeaveCase> {
protected:
    void leaveBy(Exit exit)
    {
        switch (exit) {
        case Exit::LogButton:
            run(&varnel::Shell::Button_logClick);
            break;
        case Exit::OtherTab:
            selectTab(3);
            break;
        case Exit::CloseButton:
            run(&varnel::Shell::Button_closeClick);
            break;
        }
    }
};

TEST_P(LeavingUnanswered, AsksTheAdministratorFirstAndStaysByDefault)
{
    const LeaveCase& c = GetParam();
    registerSmirnov(1);
    typeAnswers({"один", "", ""});
    const std::string journalBefore = testing_support::readFile(m_rig.at(varnel::files::Journal));
    if (c.leave)
        ui().leaveReplies = {true};
    ui().focused.reset();
    leaveBy(c.exit);

    EXPECT_EQ(ui().leavingQuestions, 1);
    EXPECT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
    if (!c.leave) {
        // Nothing has happened: the same slot, its questions and what was typed so far.
        EXPECT_TRUE(ui().shown(Pane::Admin));
        EXPECT_TRUE(ui().shown(Pane::Questions));
        EXPECT_FALSE(ui().paneVisible(Pane::Login));
        EXPECT_EQ(ui().tabIndex(), 1);
        EXPECT_EQ(ui().text(Field::Edit_name), "smirnov");
        EXPECT_EQ(ui().text(Field::Edit_q1), "один");
        EXPECT_EQ(ui().closeRequests, 0);
        EXPECT_EQ(ui().focused, Field::Edit_q1);
        EXPECT_FALSE(runtime::isFolderHidden(m_rig.at("A")));
        EXPECT_EQ(testing_support::readFile(m_rig.at(varnel::files::Journal)), journalBefore);
        return;
    }
    // Left: the pane is put away with its answers, the questions stay unanswered, and the way
    // chosen is taken.
    EXPECT_FALSE(ui().paneVisible(Pane::Questions));
    EXPECT_EQ(ui().text(Field::Edit_q1), "");
    for (int q : {0, 1, 2})
        EXPECT_EQ(answerOf(1, q), varnel::kUnanswered) << q;
    switch (c.exit) {
    case Exit::LogButton:
        EXPECT_TRUE(ui().shown(Pane::Login));
        EXPECT_FALSE(ui().paneVisible(Pane::Admin));
        EXPECT_TRUE(runtime::isFolderHidden(m_rig.at("A")));
        break;
    case Exit::OtherTab:
        EXPECT_EQ(ui().tabIndex(), 3);
        EXPECT_EQ(ui().text(Field::Edit_name), "");
        break;
    case Exit::CloseButton:
        EXPECT_EQ(ui().closeRequests, 1);
        break;
    }
    // Nothing waits any more: the next way off asks nothing.
    leaveBy(Exit::OtherTab);
    EXPECT_EQ(ui().leavingQuestions, 1);
}

INSTANTIATE_TEST_SUITE_P(Exits, LeavingUnanswered,
                         ::testing::Values(LeaveCase{"LogButtonStay", Exit::LogButton, false},
                                           LeaveCase{"LogButtonLeave", Exit::LogButton, true},
                                           LeaveCase{"OtherTabStay", Exit::OtherTab, false},
                                           LeaveCase{"OtherTabLeave", Exit::OtherTab, true},
                                           LeaveCase{"CloseStay", Exit::CloseButton, false},
                                           LeaveCase{"CloseLeave", Exit::CloseButton, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(AdminQuestions, OnceAnsweredThePageIsLeftWithoutAQuestion)
{
    registerSmirnov(0);
    answer({"один", "два", "три"});
    selectTab(2);
    run(&varnel::Shell::Button_closeClick);
    EXPECT_EQ(ui().leavingQuestions, 0);
    EXPECT_EQ(ui().closeRequests, 1);
    // Nor after a registration that had no question to draw.
    testing_support::writeFile(m_rig.at(varnel::files::Quest), "1\r\n");
    selectTab(3);
    ui().setText(Field::Edit_name, "orlov");
    ui().setText(Field::MaskEdit_pas, "пароль56");
    run(&varnel::Shell::Button_changeClick);
    ASSERT_FALSE(ui().paneVisible(Pane::Questions));
    run(&varnel::Shell::Button_logClick);
    EXPECT_EQ(ui().leavingQuestions, 0);
    EXPECT_TRUE(ui().shown(Pane::Login));
}

TEST_F(AdminQuestions, DoneRefusesAnEmptyAnswerAndStoresNothing)
{
    const struct {
        std::array<std::string, 3> typed;
        Field first; // the first empty field, which gets the focus
    } cases[] = {
        {{"", "два", "три"}, Field::Edit_q1},
        {{"один", "", "три"}, Field::Edit_q2},
        {{"один", "два", ""}, Field::Edit_q3},
        {{"", "", ""}, Field::Edit_q1},
    };
    registerSmirnov(0);
    const std::string journalBefore = testing_support::readFile(m_rig.at(varnel::files::Journal));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed[0] + "|" + c.typed[1] + "|" + c.typed[2]);
        m_rig.messages.messages.clear();
        answer(c.typed);
        EXPECT_EQ(m_rig.messages.messages, std::vector<std::string>{kRefusedEmpty});
        EXPECT_EQ(ui().focused, c.first);
        EXPECT_TRUE(ui().shown(Pane::Questions));
        EXPECT_EQ(ui().text(Field::Edit_q2), c.typed[1]);
        for (int q : {0, 1, 2})
            EXPECT_EQ(answerOf(0, q), varnel::kUnanswered) << q;
        EXPECT_EQ(testing_support::readFile(m_rig.at(varnel::files::Journal)), journalBefore);
    }
    m_rig.messages.messages.clear();
    answer({"один", "два", "три"});
    EXPECT_TRUE(m_rig.messages.messages.empty());
    EXPECT_EQ(m_rig.journalOnDisk().answer(0, 2), "три");
    EXPECT_FALSE(ui().paneVisible(Pane::Questions));
}

TEST_F(AdminQuestions, NoQuestionIsDrawnTwiceWhileTheFileHasOthers)
{
    // Many registrations on the fake's seeded draws: six questions give three different ones
    // every time, and over all of them every question comes up.
    std::set<std::string> seen;
    for (int round = 0; round < 200; ++round) {
        registerSmirnov(round % 4, {});
        std::set<std::string> asked;
        for (int q : {0, 1, 2})
            asked.insert(m_rig.journal().questionNumber(round % 4, q));
        ASSERT_EQ(asked.size(), 3u) << "round " << round;
        seen.insert(asked.begin(), asked.end());
        answer({"один", "два", "три"});
    }
    EXPECT_EQ(seen, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));

    // With two questions both are drawn before one repeats.
    testing_support::writeFile(m_rig.at(varnel::files::Quest), "3\r\nОдин\r\nДва\r\n");
    for (int round = 0; round < 20; ++round) {
        registerSmirnov(0, {});
        const std::set<std::string> asked{m_rig.journal().questionNumber(0, 0),
                                          m_rig.journal().questionNumber(0, 1)};
        EXPECT_EQ(asked, (std::set<std::string>{"1", "2"})) << "round " << round;
        answer({"один", "два", "три"});
    }
}

} // namespace
