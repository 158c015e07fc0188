// SPDX-License-Identifier: GPL-3.0-or-later
// Registration by the administrator in a provisioned service folder, followed through the login
// of the new user and through a shutdown and the next start-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ShellRig.h"
#include "runtime/FolderAttributes.h"
#include "runtime/Messages.h"
#include "shell/Warnings.h"

namespace {

using testing_support::FakeShellUi;
using testing_support::ShellRig;
using varnel::Field;
using varnel::Pane;

using testing_support::kMismatch;

// Every test gets a freshly built fixture, so journal, clock and messages never carry over from
// one test to the next. The helpers work as a user does: they put values into the fake page, then
// call the handler of the control. No login is done here; a test must log in as "Admin" before it
// registers anyone.
class AdminRegistration : public ::testing::Test {
protected:
    // The streamed errors.front() is evaluated only when the assertion fails, that is when the
    // list has an element, so an empty list is never dereferenced.
    void SetUp() override
    {
        m_rig.start();
        ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
    }

    // Calls a handler of the rig's own shell through runtime::guarded with the rig's messages, so
    // a test looks for failures in m_rig.messages afterwards. A second shell has to be driven by
    // calling runtime::guarded directly.
    void run(void (varnel::Shell::*handler)())
    {
        runtime::guarded(m_rig.messages, [&] { (m_rig.shell.*handler)(); });
    }
    void logIn(const std::string& login, const std::string& password)
    {
        m_rig.ui.setText(Field::Edit_login, login);
        m_rig.ui.setText(Field::MaskEdit_password, password);
        run(&varnel::Shell::Button_okClick);
    }
    // The handler takes no index, so the tab has to be set on the fake page before the call.
    void selectTab(int index)
    {
        m_rig.ui.tab = index;
        run(&varnel::Shell::TabControl1Change);
    }
    // Registers a slot through the page as the administrator does; returns the three captions.
    std::array<std::string, 3> registerThroughThePage(int slot, const std::string& name,
                                                      const std::string& password,
                                                      std::initializer_list<int> rights,
                                                      std::vector<int> draws)
    {
        selectTab(slot);
        m_rig.ui.setText(Field::Edit_name, name);
        m_rig.ui.setText(Field::MaskEdit_pas, password);
        // Clears all five boxes first, so that the slot ends up with exactly the listed rights and
        // none left from the slot shown before.
        for (int letter = 0; letter < 5; ++letter)
            m_rig.ui.setRightChecked(letter, false);
        for (int letter : rights)
            m_rig.ui.setRightChecked(letter, true);
        // Draws are queued before the click that uses them. They count from zero: draw 1 gives
        // question number 2.
        for (int draw : draws)
            m_rig.random.push(draw);
        run(&varnel::Shell::Button_changeClick);
        // Read after the click, since these are the captions of the questions just drawn.
        return {m_rig.ui.text(Field::Label_q1), m_rig.ui.text(Field::Label_q2),
                m_rig.ui.text(Field::Label_q3)};
    }
    void answer(const std::array<std::string, 3>& answers)
    {
        m_rig.ui.setText(Field::Edit_q1, answers[0]);
        m_rig.ui.setText(Field::Edit_q2, answers[1]);
        m_rig.ui.setText(Field::Edit_q3, answers[2]);
        run(&varnel::Shell::Button_qClick);
    }
    std::vector<bool> hiddenFolders() const
    {
        // Positions 0 to 4 match the right numbers of the page; position 5 is "Sh", which has no
        // right of its own.
        std::vector<bool> hidden;
        for (const char* folder : {"A", "B", "C", "D", "E", "Sh"})
            hidden.push_back(runtime::isFolderHidden(m_rig.at(folder)));
        return hidden;
    }

    ShellRig m_rig;
};

TEST_F(AdminRegistration, TheAdministratorsLoginShowsNoSlotUntilATabIsChosen)
{
    logIn("Admin", testing_support::kAdminPassword);
    ASSERT_TRUE(m_rig.ui.shown(Pane::Admin));
    EXPECT_EQ(m_rig.ui.tab, -1);
    for (Field field : {Field::Edit_name, Field::MaskEdit_pas, Field::Edit_date})
        EXPECT_EQ(m_rig.ui.text(field), "");
    // A value-initialized array, that is five unchecked boxes.
    EXPECT_EQ(m_rig.ui.rights, (std::array<bool, 5>{}));
    // Nothing to type into until a slot is chosen.
    EXPECT_FALSE(m_rig.ui.slotEnabled());

    run(&varnel::Shell::Button_changeClick);
    EXPECT_EQ(m_rig.messages.messages, std::vector<std::string>{"Выберите пользователя"});

    // The first tab chosen fills the fields: a provisioned empty slot.
    selectTab(0);
    EXPECT_TRUE(m_rig.ui.slotEnabled());
    EXPECT_EQ(m_rig.ui.text(Field::Edit_name), "");
    EXPECT_EQ(m_rig.ui.text(Field::Edit_date), m_rig.journal().registered(0));
    EXPECT_EQ(m_rig.ui.text(Field::Edit_expiry), m_rig.journal().passwordExpiry(0));

    // Leaving the page and logging in again starts once more with no slot.
    run(&varnel::Shell::Button_logClick);
    // Tab 0 was chosen in between, so -1 here shows that the login resets the choice rather than
    // that it was never made.
    logIn("Admin", testing_support::kAdminPassword);
    EXPECT_EQ(m_rig.ui.tab, -1);
    EXPECT_FALSE(m_rig.ui.slotEnabled());
    EXPECT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
}

TEST_F(AdminRegistration, TheNewUserIsAskedTheQuestionsShownOnThePane)
{
    logIn("Admin", testing_support::kAdminPassword);
    // Question numbers 2, 4 and 5.
    const auto captions = registerThroughThePage(2, "Смирнова", "пароль12", {1, 4}, {1, 3, 4});
    // The draws 1, 3 and 4 index this zero-based list directly.
    const std::vector<std::string> questions = testing_support::kQuestions;
    EXPECT_EQ(captions, (std::array<std::string, 3>{questions[1], questions[3], questions[4]}));
    // The outer spaces are deliberate. The same strings are typed at the login below, so trimming
    // on only one of the two sides would make the answers differ.
    const std::array<std::string, 3> answers = {"Иванова", " Шарик", "Тверь "};
    answer(answers);
    run(&varnel::Shell::Button_logClick);
    ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();

    // The queued number picks which stored question the login asks, counting from one: kind 2 must
    // show captions[1], which is questions[3], and take " Шарик".
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        m_rig.random.push(kind);
        logIn("Смирнова", "пароль12");
        ASSERT_TRUE(m_rig.ui.shown(Pane::Auth));
        EXPECT_EQ(m_rig.ui.text(Field::Label_auQ), captions[kind - 1]);
        m_rig.ui.setText(Field::Edit_AuA, answers[kind - 1]);
        run(&varnel::Shell::Button_AuOkClick);
        // Only B and E are open to this user.
        EXPECT_EQ(hiddenFolders(), (std::vector<bool>{true, false, true, true, false, true}));
        // Back to the login page, so that the next kind starts from a new login.
        run(&varnel::Shell::Button_logClick);
    }
    EXPECT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
    EXPECT_TRUE(m_rig.messages.messages.empty());
}

TEST_F(AdminRegistration, ThePasswordHoldsForEightDaysFromRegistration)
{
    logIn("Admin", testing_support::kAdminPassword);
    registerThroughThePage(0, "orlov", "orlov-pass", {0}, {0, 0, 0});
    answer({"a", "b", "c"});
    run(&varnel::Shell::Button_logClick);

    // The clock counts in days. Exactly 8.0 later the login must still succeed, so the limit
    // itself belongs to the valid period.
    m_rig.clock.value += 8.0;
    m_rig.random.push(0);
    logIn("orlov", "orlov-pass");
    EXPECT_TRUE(m_rig.ui.shown(Pane::Auth));

    // One two-second step later the password has run out.
    m_rig.clock.value += 2.0 / 86400.0;
    logIn("orlov", "orlov-pass");
    // The whole list is compared, so the login at the limit must not have left a message either.
    EXPECT_EQ(
        m_rig.messages.messages,
        std::vector<std::string>{std::string(
            "Время действия пароля вышло, перерегистрируйтесь\nОбратитесь к администратору")});
}

TEST_F(AdminRegistration, ALongCyrillicNameSurvivesAShutdownAndTheNextStart)
{
    // Each "Ж" takes two bytes in UTF-8, so the name is 210 letters but 420 bytes long; a limit or
    // cut counted in bytes would show up in the comparison below.
    std::string name;
    for (int i = 0; i < 210; ++i)
        name += "Ж";
    logIn("Admin", testing_support::kAdminPassword);
    registerThroughThePage(3, name, "длинный пароль", {0, 1, 2, 3, 4}, {5, 5, 5});
    answer({"один", "два", "три"});
    ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();
    // The first shell must be shut down before the second starts, since the test is about what the
    // next run reads back.
    m_rig.close();
    ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();

    // The second shell has its own page and timer and shares only the rig's services. Both are
    // declared before it and so outlive it.
    FakeShellUi ui;
    testing_support::ManualQuestionTimer timer;
    varnel::Shell next(ui, timer, m_rig.services());
    runtime::guarded(m_rig.messages, [&] { next.FormCreate(); });
    ASSERT_TRUE(m_rig.messages.errors.empty()) << m_rig.messages.errors.front();

    const varnel::Journal& journal = next.state().XMLDocument1;
    EXPECT_EQ(journal.login(3), name);
    EXPECT_EQ(journal.password(3), "длинный пароль");
    EXPECT_EQ(journal.answer(3, 2), "три");
    // Taken before the second shell closes, so the checks cover the log only up to its start-up.
    const std::vector<std::string> lines = m_rig.warnLines();
    const std::string added = varnel::warningText(varnel::Warning::UserAdded, name, 3);
    // Searches inside each line, because a line may hold more than the warning text.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(added) != std::string::npos;
    }));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(kMismatch), std::string::npos) << line;
    runtime::guarded(m_rig.messages, [&] { next.FormClose(); });
}

} // namespace
