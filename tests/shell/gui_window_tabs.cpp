// SPDX-License-Identifier: GPL-3.0-or-later
// The administration page's flat tabs: the change event comes only from the person picking another
// tab, and the page can have no tab selected.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

#include "gui_window_rig.h"
#include "shell/window/TabControl.h"

using testing_support::WindowRig;
using varnel::Field;
using varnel::Pane;

namespace {

// Tests the tab control first on its own and then inside the shell window. The fixture shows a
// three-tab page and counts its changed signals with a spy, so that tests can compare the index,
// the checked buttons and the number of events after a click, an arrow key or a call to
// setTabIndex. The window tests sign in as the administrator or switch panes directly, and check
// that a picked tab loads its journal slot and that the questions pane is seen only together with
// the page.
class FlatTabs : public testing::Test {
protected:
    FlatTabs()
    {
        page.resize(400, 200);
        page.show();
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

    varnel::TabControl page{{"one", "two", "three"}};
    // Declared after page because the spy connects to it when built; it is also destroyed first,
    // while page still exists.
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

    // Clicking the selected tab neither emits changed nor unchecks its button, as a plain
    // checkable button would do on a second click.
    click(2);
    click(2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
}

TEST_F(FlatTabs, TheProgramSetsTheIndexWithoutAChange)
{
    // With three tabs the valid indexes are 0 to 2. Setting 3 or -7 reads back as -1, the same as
    // asking for no tab.
    const struct {
        int set;
        int read;
    } cases[] = {{1, 1}, {-1, -1}, {2, 2}, {3, -1}, {-7, -1}, {0, 0}};
    for (const auto& c : cases) {
        page.setTabIndex(c.set);
        EXPECT_EQ(page.tabIndex(), c.read) << c.set;
        // When c.read is -1 no i equals it, so the same comparison also demands that no button is
        // checked.
        for (int i = 0; i < page.count(); ++i)
            EXPECT_EQ(page.tabButton(i)->isChecked(), i == c.read) << c.set << " tab " << i;
    }
    // Counted once after the loop, so it covers all six calls to setTabIndex.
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
    // The rows run on from one another, starting at tab 0. Right at tab 2 and Left at tab 0 stay
    // put without wrapping round, and the count stays at 2 and at 4 because nothing was picked.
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
    page.setTabIndex(-1);
    // With no tab selected there is no neighbour to step to, and Left picks the first tab.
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
    WindowRig::typeInto(w.MaskEdit_password, WindowRig::kAdminPassword);
    QTest::mouseClick(w.Button_ok, Qt::LeftButton);
    // The streamed text is evaluated only when the assertion fails, and then errors has an
    // element, so front() is valid.
    ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();

    EXPECT_TRUE(w.TabControl1->isVisible());
    EXPECT_TRUE(w.Button_log->isVisible());
    EXPECT_FALSE(w.GroupBox_log->isVisible());
    EXPECT_EQ(w.tabIndex(), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(w.TabControl1->tabButton(i)->isChecked());

    // Texts that the journal does not hold, so that a match after the click proves the tab's
    // change event refilled both fields.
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

TEST(ShellWindowTabs, TheQuestionsPaneIsUnseenWhileThePageIsHidden)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    w.setPaneShown(Pane::Questions, true);
    // paneVisible reports the pane's own setting, while Qt's isVisible() is also false when a
    // parent is hidden. The pane can therefore be shown and still be unseen.
    EXPECT_TRUE(w.paneVisible(Pane::Questions));
    EXPECT_TRUE(w.paneEnabled(Pane::Questions));
    EXPECT_FALSE(w.GroupBox_q->isVisible());
    EXPECT_FALSE(w.Edit_q1->isVisible());

    w.setPaneShown(Pane::Admin, true);
    EXPECT_TRUE(w.GroupBox_q->isVisible());
    EXPECT_TRUE(w.Edit_q1->isEnabled());
    w.setPaneShown(Pane::Admin, false);
    EXPECT_FALSE(w.GroupBox_q->isVisible());
    // Hiding the page disables the controls inside it as well, but the questions pane keeps its
    // own shown setting.
    EXPECT_FALSE(w.Edit_q1->isEnabled());
    EXPECT_TRUE(w.paneVisible(Pane::Questions));
}

} // namespace
