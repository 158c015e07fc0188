// SPDX-License-Identifier: GPL-3.0-or-later
// The administration page's flat tabs: the change event comes only from the person picking another
// tab, and the page can have no tab selected.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

#include "ShellWindowRig.h"
#include "shell/window/TabControl.h"

using testing_support::WindowRig;
using varnel::Field;
using varnel::Pane;

namespace {

// Checks the tab control alone and then inside the shell window. The fixture counts change signals
// while clicks, keys and direct index settings move the selection, which separates a person's
// choice from the program's. The window tests log in as the administrator, where no tab is
// selected, and follow a picked tab to the journal slot of the same number, including the question
// asked before typed values are dropped.
class FlatTabs : public testing::Test {
protected:
    FlatTabs()
    {
        page.resize(400, 200);
        page.show();
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // activation is only recorded here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
    }

    void click(int tab) { QTest::mouseClick(page.tabButton(tab), Qt::LeftButton); }
    std::vector<bool> checked() const
    {
        std::vector<bool> states;
        for (int i = 0; i < page.count(); ++i)
            states.push_back(page.tabButton(i)->isChecked());
        return states;
    }

    // Must stay declared before `changes`: the spy connects to the page while it is being
    // constructed, and is destroyed first.
    varnel::TabControl page{{"one", "two", "three"}};
    QSignalSpy changes{&page, &varnel::TabControl::changed};
};

TEST_F(FlatTabs, StartsOnTheFirstTab)
{
    EXPECT_EQ(page.tabIndex(), 0);
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
}

TEST_F(FlatTabs, PickingAnotherTabChangesOnceAndTheSelectedTabNever)
{
    click(2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(page.tabIndex(), 2);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));

    // A checkable button on its own would be released by a second click, so the states are
    // compared again as well as the count.
    click(2);
    click(2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
}

TEST_F(FlatTabs, TheProgramSetsTheIndexWithoutAChange)
{
    // The cases share one page, so their order matters. With three tabs, 3 is one past the end;
    // coming after 2, it shows that an invalid index clears an existing selection instead of
    // keeping it. The final 0 shows that a selection can be made again after that.
    const struct {
        int set;
        int read;
    } cases[] = {{1, 1}, {-1, -1}, {2, 2}, {3, -1}, {-7, -1}, {0, 0}};
    for (const auto& c : cases) {
        page.setTabIndex(c.set);
        EXPECT_EQ(page.tabIndex(), c.read) << c.set;
        // When `c.read` is -1 the comparison is false for each tab, so the same line checks that
        // none is pressed.
        for (int i = 0; i < page.count(); ++i)
            EXPECT_EQ(page.tabButton(i)->isChecked(), i == c.read) << c.set << " tab " << i;
    }
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(FlatTabs, FromNoTabAnyClickIsAChange)
{
    page.setTabIndex(-1);
    click(0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(page.tabIndex(), 0);
}

TEST_F(FlatTabs, ArrowKeysPickTheNeighbourWhileThePageHasTheFocus)
{
    page.setFocus();
    // Starts from tab 0. Two Rights reach tab 2, and the third stays there without a signal, so
    // the count remains 2. Two Lefts bring the index to 0 and the count to 4, and the last Left
    // changes neither. The selection does not wrap round.
    const struct {
        Qt::Key key;
        int index;
        int changes;
    } steps[] = {{Qt::Key_Right, 1, 1}, {Qt::Key_Right, 2, 2}, {Qt::Key_Right, 2, 2},
                 {Qt::Key_Left, 1, 3},  {Qt::Key_Left, 0, 4},  {Qt::Key_Left, 0, 4}};
    for (const auto& s : steps) {
        QTest::keyClick(&page, s.key);
        EXPECT_EQ(page.tabIndex(), s.index);
        EXPECT_EQ(changes.count(), s.changes);
    }
    // With no tab selected there is no neighbour to move to, and even Left picks the first tab.
    page.setTabIndex(-1);
    QTest::keyClick(&page, Qt::Key_Left);
    EXPECT_EQ(page.tabIndex(), 0);
}

// In the shell window: the administrator's login leaves the page with no tab, and a picked tab
// runs the shell's TabControl1Change, which fills the page from the journal.
TEST(ShellWindowTabs, AdministratorLoginAndAPickedTab)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    w.Edit_login->clear();
    WindowRig::typeInto(w.Edit_login, "Admin");
    WindowRig::typeInto(w.MaskEdit_password, testing_support::kAdminPassword);
    QTest::mouseClick(w.Button_ok, Qt::LeftButton);
    ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();

    EXPECT_TRUE(w.TabControl1->isVisible());
    EXPECT_TRUE(w.Button_log->isVisible());
    EXPECT_FALSE(w.GroupBox_log->isVisible());
    // No slot is chosen yet, so the first click on any tab, the first one included, counts as a
    // change and loads that slot.
    EXPECT_EQ(w.tabIndex(), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(w.TabControl1->tabButton(i)->isChecked());

    // Marker texts that the journal does not hold: the comparisons below can succeed only if
    // picking the tab overwrote both fields.
    w.setText(Field::Edit_name, "not from the journal");
    w.setText(Field::Edit_date, "not from the journal");
    QTest::mouseClick(w.TabControl1->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(w.tabIndex(), 1);
    EXPECT_EQ(w.text(Field::Edit_name), w.shell().state().XMLDocument1.login(1));
    EXPECT_EQ(w.text(Field::Edit_date), w.shell().state().XMLDocument1.registered(1));
    EXPECT_TRUE(rig.messages.errors.empty());

    // Back to the login pane, and the page goes with its questions pane.
    QTest::mouseClick(w.Button_log, Qt::LeftButton);
    EXPECT_TRUE(w.GroupBox_log->isVisible());
    EXPECT_FALSE(w.TabControl1->isVisible());
    EXPECT_FALSE(w.Button_log->isVisible());
}

// The page as the administrator's login leaves it, in a shown window.
class AdminPageWindow : public testing::Test {
protected:
    // Repeats the login for each test, so each starts with its own rig and no tab selected.
    // Failures here are recorded without stopping the test, because ASSERT cannot be used in a
    // constructor.
    AdminPageWindow()
    {
        EXPECT_TRUE(rig.show());
        w.Edit_login->clear();
        WindowRig::typeInto(w.Edit_login, "Admin");
        WindowRig::typeInto(w.MaskEdit_password, testing_support::kAdminPassword);
        QTest::mouseClick(w.Button_ok, Qt::LeftButton);
        EXPECT_TRUE(w.TabControl1->isVisible());
    }
    QWidget* const* slotFields() const { return m_slotFields; }

    // Declared first because `w` and then `m_slotFields` are initialised from the form it holds;
    // members are initialised in order of declaration.
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    // The controls that depend on a chosen slot. The loops over them use the literal 6, so a
    // change in length has to be made there too.
    QWidget* const m_slotFields[6] = {w.Edit_name,  w.MaskEdit_pas,  w.Edit_date,
                                      w.CheckBox_a, w.Button_change, w.Edit_expiry};
};

TEST_F(AdminPageWindow, TheSlotFieldsWaitForASlotAndSpaceOnTheTabsChoosesOne)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(slotFields()[i]->isEnabled()) << slotFields()[i]->objectName().toStdString();
    EXPECT_TRUE(w.Button_close->isEnabled());
    // Keys sent to a disabled field must leave no text behind that could later pass for a slot's
    // value.
    WindowRig::typeInto(w.Edit_name, "lost");
    EXPECT_EQ(w.Edit_name->text(), QString());

    w.TabControl1->setFocus(Qt::TabFocusReason);
    // From -1, Space picks the first tab, which enables the slot fields and loads slot 0, as the
    // expiry date below confirms.
    QTest::keyClick(w.TabControl1, Qt::Key_Space);
    EXPECT_EQ(w.tabIndex(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(slotFields()[i]->isEnabled()) << slotFields()[i]->objectName().toStdString();
    EXPECT_EQ(w.text(Field::Edit_expiry), w.shell().state().XMLDocument1.passwordExpiry(0));
    // Space on the chosen tab loads nothing again: what is typed stays.
    WindowRig::typeInto(w.Edit_name, "kept");
    w.TabControl1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.TabControl1, Qt::Key_Space);
    EXPECT_EQ(w.Edit_name->text(), QStringLiteral("kept"));
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST_F(AdminPageWindow, AnotherSlotAsksBeforeTypedValuesGo)
{
    QTest::mouseClick(w.TabControl1->tabButton(0), Qt::LeftButton);
    WindowRig::typeInto(w.Edit_name, "petrov");
    {
        // The answerer has to exist before the click, since the box appears during it. The braces
        // matter: with parentheses, `QString()` would make this line declare a function. The
        // enclosing block ends this answerer before the next one starts, so each counts its own
        // box.
        testing_support::BoxAnswerer stay{QString()}; // Escape
        QTest::mouseClick(w.TabControl1->tabButton(2), Qt::LeftButton);
        EXPECT_EQ(stay.boxes, 1);
        EXPECT_TRUE(stay.text.contains(QStringLiteral("«Пользователь 1» не внесены")));
    }
    // Staying must undo the whole click: the index, the pressed state of both buttons and the
    // typed name are as they were before it.
    EXPECT_EQ(w.tabIndex(), 0);
    EXPECT_TRUE(w.TabControl1->tabButton(0)->isChecked());
    EXPECT_FALSE(w.TabControl1->tabButton(2)->isChecked());
    EXPECT_EQ(w.Edit_name->text(), QStringLiteral("petrov"));
    {
        testing_support::BoxAnswerer drop(QStringLiteral("Отбросить и перейти"));
        QTest::mouseClick(w.TabControl1->tabButton(2), Qt::LeftButton);
        EXPECT_EQ(drop.boxes, 1);
    }
    EXPECT_EQ(w.tabIndex(), 2);
    // The typed name is gone and the empty login of slot 2 is shown in its place.
    EXPECT_EQ(w.Edit_name->text(), QString());
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST_F(AdminPageWindow, EnterInAnAnswerPressesDoneAndTheStatusLineConfirms)
{
    QTest::mouseClick(w.TabControl1->tabButton(0), Qt::LeftButton);
    WindowRig::typeInto(w.Edit_name, "petrov");
    WindowRig::typeInto(w.MaskEdit_pas, "qwerty1");
    QTest::mouseClick(w.Button_change, Qt::LeftButton);
    ASSERT_TRUE(w.GroupBox_q->isVisible());
    // Copied before the answers are finished, so the field and the later status line are both
    // compared with the date the journal held at this point.
    const std::string expiry = w.shell().state().XMLDocument1.passwordExpiry(0);
    EXPECT_EQ(w.text(Field::Edit_expiry), expiry);
    WindowRig::typeInto(w.Edit_q1, "один");
    WindowRig::typeInto(w.Edit_q2, "два");
    WindowRig::typeInto(w.Edit_q3, "три");
    QTest::keyClick(w.Edit_q3, Qt::Key_Return);

    EXPECT_FALSE(w.GroupBox_q->isVisible());
    // Index 2 is the third answer, the field where Enter was pressed, so its text was stored as
    // well as those of the fields left earlier.
    EXPECT_EQ(w.shell().state().XMLDocument1.answer(0, 2), "три");
    EXPECT_TRUE(w.Label_status->isVisible());
    const std::string status = w.text(Field::Label_status);
    // The status line gives only the day: everything before the first space of the expiry, so
    // "31.12.2026 12:00:00" would become "31.12.2026".
    EXPECT_EQ(status, "Пользователь «petrov» внесён на вкладку «Пользователь 1». Пароль "
                      "действует до " +
                          expiry.substr(0, expiry.find(' ')) + ".");
    // The label must be at least as wide as its text in its own font, or the end of the sentence
    // would be cut off.
    EXPECT_GE(w.Label_status->width(),
              w.Label_status->fontMetrics().horizontalAdvance(w.Label_status->text()));
    EXPECT_TRUE(rig.messages.messages.empty());
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST(ShellWindowTabs, TheQuestionsPaneIsUnseenWhileThePageIsHidden)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    // The pane's own shown state is separate from what is on screen. Qt reports a widget as
    // visible only when its ancestors are too, so `paneVisible` is true here while `isVisible` is
    // false.
    w.setPaneShown(Pane::Questions, true);
    EXPECT_TRUE(w.paneVisible(Pane::Questions));
    EXPECT_TRUE(w.paneEnabled(Pane::Questions));
    EXPECT_FALSE(w.GroupBox_q->isVisible());
    EXPECT_FALSE(w.Edit_q1->isVisible());

    w.setPaneShown(Pane::Admin, true);
    EXPECT_TRUE(w.GroupBox_q->isVisible());
    EXPECT_TRUE(w.Edit_q1->isEnabled());
    // Hiding the page also disables the question fields, yet the questions pane keeps its own
    // shown state.
    w.setPaneShown(Pane::Admin, false);
    EXPECT_FALSE(w.GroupBox_q->isVisible());
    EXPECT_FALSE(w.Edit_q1->isEnabled());
    EXPECT_TRUE(w.paneVisible(Pane::Questions));
}

} // namespace
