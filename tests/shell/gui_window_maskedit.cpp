// SPDX-License-Identifier: GPL-3.0-or-later
// The administration page's password field: it cannot be left after a change that leaves fewer
// than five characters, Escape undoes the change, and the refusal neither loops nor lets the click
// that tried to leave it through.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

#include "ShellWindowRig.h"
#include "shell/window/MaskEdit.h"

using testing_support::WindowRig;
using varnel::Field;
using varnel::Pane;

namespace {

// Enters the administration page's password field, changes it and tries to leave by key, by mouse
// and by switching windows, checking which attempts are refused. The fixture opens the
// administration pane and shows the window before each test. Refusals collect in
// rig.messages.errors, so the length of that list tells how often leaving was refused. Where a
// refusal is expected, settle() runs before the errors and the focus are read.
const std::string kRefusal = "Invalid input value.  Use escape key to abandon changes.";

class MaskedPassword : public testing::Test {
protected:
    // EXPECT_TRUE is used because the fatal ASSERT macros return from the function and cannot be
    // used in a constructor.
    MaskedPassword()
    {
        w.setPaneShown(Pane::Admin, true);
        EXPECT_TRUE(rig.show());
    }

    // Puts the focus in the field as the person would, by clicking it.
    void enterField() { QTest::mouseClick(w.MaskEdit_pas, Qt::LeftButton); }
    // Goes to whichever control has the focus, so after a refusal the key reaches the password
    // field again.
    void pressKey(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // Must stay declared before w: members are initialised in this order, and w is bound to the
    // form that rig owns.
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
};

// The rule depends on change as well as length. "abcdefg" cut by 3 leaves 4 characters and is
// refused, cut by 2 it leaves 5 and passes, while an untouched "abc" passes although it is short.
TEST_F(MaskedPassword, LeavingDependsOnWhatWasDoneInTheField)
{
    const struct {
        const char* name;
        const char* setByProgram;
        int backspaces;
        const char* typed;
        bool refused;
    } cases[] = {
        {"four typed", "", 0, "abcd", true},
        {"one typed", "", 0, "я", true},
        {"five typed", "", 0, "abcde", false},
        {"twenty typed", "", 0, "abcdefghijklmnopqrst", false},
        {"nothing done", "", 0, "", false},
        {"short text set by the program, untouched", "abc", 0, "", false},
        {"cut down to four", "abcdefg", 3, "", true},
        {"cut down to five", "abcdefg", 2, "", false},
        {"emptied", "abcdefg", 7, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one rig, so errors of the previous case would otherwise be counted
        // again.
        rig.messages.errors.clear();
        // Moves the focus out before the text is set, so that the click below is a fresh entry
        // into the field with that text in it.
        w.Edit_name->setFocus();
        w.setText(Field::MaskEdit_pas, c.setByProgram);
        enterField();
        // A click may put the cursor anywhere in the text; from the end, each Backspace removes
        // one character.
        QTest::keyClick(w.MaskEdit_pas, Qt::Key_End);
        for (int i = 0; i < c.backspaces; ++i)
            QTest::keyClick(w.MaskEdit_pas, Qt::Key_Backspace);
        WindowRig::typeInto(w.MaskEdit_pas, QString::fromUtf8(c.typed));
        const std::string left = w.text(Field::MaskEdit_pas);

        pressKey(Qt::Key_Tab);
        WindowRig::settle();
        if (c.refused) {
            EXPECT_EQ(rig.messages.errors, std::vector<std::string>{kRefusal});
            EXPECT_EQ(QApplication::focusWidget(), w.MaskEdit_pas);
            EXPECT_EQ(w.MaskEdit_pas->cursorPosition(), w.MaskEdit_pas->text().size());
            EXPECT_EQ(w.text(Field::MaskEdit_pas), left);
            // Undone, the field can be left.
            pressKey(Qt::Key_Escape);
            EXPECT_EQ(w.text(Field::MaskEdit_pas), c.setByProgram);
            pressKey(Qt::Key_Tab);
            WindowRig::settle();
            // Still the one error from before: the second Tab was let through.
            EXPECT_EQ(rig.messages.errors.size(), 1u);
        } else {
            EXPECT_TRUE(rig.messages.errors.empty());
        }
        // Both branches end here, since CheckBox_a follows the field in the tab order.
        EXPECT_EQ(QApplication::focusWidget(), w.CheckBox_a);
    }
}

TEST_F(MaskedPassword, EscapeRestoresTheTextTheFieldWasEnteredWith)
{
    enterField();
    WindowRig::typeInto(w.MaskEdit_pas, "first1");
    // "first1" has six characters, so the field can be left, and entering it again makes this the
    // text that Escape goes back to.
    pressKey(Qt::Key_Tab);
    enterField();
    QTest::keyClick(w.MaskEdit_pas, Qt::Key_End);
    WindowRig::typeInto(w.MaskEdit_pas, "more");
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(w.text(Field::MaskEdit_pas), "first1");
    // With nothing changed Escape leaves the text alone.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(w.text(Field::MaskEdit_pas), "first1");
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST_F(MaskedPassword, EscapeAfterARefusalGoesBackPastTheRefusedText)
{
    w.setText(Field::MaskEdit_pas, "old-password");
    enterField();
    QTest::keyClick(w.MaskEdit_pas, Qt::Key_End);
    // Ten of the twelve characters go, leaving "ol", which is too short to leave with.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(w.MaskEdit_pas, Qt::Key_Backspace);
    pressKey(Qt::Key_Tab);
    WindowRig::settle();
    // Two more tries to leave: each refused once, never looping.
    pressKey(Qt::Key_Backtab);
    WindowRig::settle();
    QTest::mouseClick(w.Edit_name, Qt::LeftButton);
    WindowRig::settle();
    WindowRig::settle();
    // One refusal each for Tab, Backtab and the click. The extra settle() above gives a repeated
    // refusal the chance to show up as a fourth.
    EXPECT_EQ(rig.messages.errors, std::vector<std::string>(3, kRefusal));
    EXPECT_EQ(QApplication::focusWidget(), w.MaskEdit_pas);
    pressKey(Qt::Key_Escape);
    // A refused attempt does not count as a new entry, so Escape goes back to the whole text and
    // not to "ol".
    EXPECT_EQ(w.text(Field::MaskEdit_pas), "old-password");
}

TEST_F(MaskedPassword, AClickThatTriesToLeaveARefusedFieldDoesNotClick)
{
    // Counts the button's clicked signals, since a click that got through might leave no other
    // trace.
    QSignalSpy clicks(w.Button_change, &QPushButton::clicked);
    enterField();
    WindowRig::typeInto(w.MaskEdit_pas, "abc");
    QTest::mouseClick(w.Button_change, Qt::LeftButton);
    WindowRig::settle();
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(rig.messages.errors, std::vector<std::string>{kRefusal});
    EXPECT_EQ(QApplication::focusWidget(), w.MaskEdit_pas);

    QTest::mouseClick(w.CheckBox_b, Qt::LeftButton);
    WindowRig::settle();
    EXPECT_FALSE(w.CheckBox_b->isChecked());

    // Once the change is undone the next click goes through.
    pressKey(Qt::Key_Escape);
    QTest::mouseClick(w.CheckBox_b, Qt::LeftButton);
    EXPECT_TRUE(w.CheckBox_b->isChecked());
    // One refusal for the button and one for the check box; the last click adds none.
    EXPECT_EQ(rig.messages.errors.size(), 2u);
}

TEST_F(MaskedPassword, AnotherWindowTakingTheFocusDoesNotLeaveTheField)
{
    enterField();
    WindowRig::typeInto(w.MaskEdit_pas, "ab");
    QWidget other;
    other.setGeometry(0, 0, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    WindowRig::settle();
    // The field loses the focus here too, but to another window, and that must not be treated as
    // leaving, even with two characters typed.
    EXPECT_TRUE(rig.messages.errors.empty());
    other.close();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.MaskEdit_pas);
    EXPECT_EQ(w.text(Field::MaskEdit_pas), "ab");
}

TEST_F(MaskedPassword, TheLoginPasswordHasNoMask)
{
    // The administration page spreads over the area of the login pane, so it is closed before the
    // login password is clicked.
    w.setPaneShown(Pane::Admin, false);
    QTest::mouseClick(w.MaskEdit_password, Qt::LeftButton);
    WindowRig::typeInto(w.MaskEdit_password, "ab");
    pressKey(Qt::Key_Tab);
    WindowRig::settle();
    EXPECT_EQ(QApplication::focusWidget(), w.Button_ok);
    EXPECT_TRUE(rig.messages.errors.empty());
}

} // namespace
