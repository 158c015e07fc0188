// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard focus after a message box: the window that opened the box has it again, with the
// field that had it, whether the box came from the message seam or from a question of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "ShellWindowRig.h"
#include "runtime/qt/QtMessages.h"

using testing_support::BoxAnswerer;
using testing_support::WindowRig;

namespace {

// Without a window manager the focus goes nowhere when a box closes; here another window takes it
// while the box is open, as the box's own closing leaves it elsewhere.
class Elsewhere {
public:
    Elsewhere()
    {
        m_other.setWindowTitle(QStringLiteral("other"));
        m_other.resize(100, 50);
    }
    // Shows the other window and gives it the focus, from inside the box's loop.
    void takeFocus()
    {
        m_other.show();
        m_other.activateWindow();
        took = QTest::qWaitForWindowActive(&m_other, 1000);
    }
    bool took = false;

private:
    QWidget m_other;
};

TEST(ShellWindowFocus, EveryBoxGivesTheFocusBackToTheWindowThatOpenedIt)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    runtime::QtMessages messages(&w);

    const struct {
        const char* what;
        std::function<void()> open;
    } boxes[] = {
        {"a message", [&] { messages.showMessage("Доступ запрещён"); }},
        {"an error", [&] { messages.showError("File not found."); }},
        {"the question about unanswered control questions", [&] { w.confirmLeavingUnanswered(); }},
        {"the question about values not applied", [&] { w.confirmDroppingEdits("Уйти?", "Уйти"); }},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.what);
        w.MaskEdit_password->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::activeWindow(), &w);
        Elsewhere elsewhere;
        BoxAnswerer answerer(QString(), [&] { elsewhere.takeFocus(); });
        box.open();
        EXPECT_EQ(answerer.boxes, 1);
        EXPECT_TRUE(elsewhere.took);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w, 1000));
        EXPECT_EQ(QApplication::activeWindow(), &w);
        EXPECT_EQ(QApplication::focusWidget(), w.MaskEdit_password);
    }
}

} // namespace
