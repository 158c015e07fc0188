// SPDX-License-Identifier: GPL-3.0-or-later
// The shell window on a screen smaller than the window: scaled twice, the offscreen screen of
// 800 x 600 leaves 400 x 300. The window fits the screen, and every control can be reached.
#include <gtest/gtest.h>

#include <QScreen>
#include <QScrollBar>

#include "ShellWindowRig.h"
#include "shell/window/WindowFitter.h"

using testing_support::WindowRig;
using varnel::Pane;

namespace {

// Before the toolkit starts, which it does before the first test.
const bool scaledTwice = qputenv("QT_SCALE_FACTOR", "2");

QScrollBar* bar(varnel::TForm1& w, const char* name)
{
    return w.findChild<QScrollBar*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

TEST(ShellWindowFit, FitsASmallScreenAndEveryControlComesIntoSightWithTheFocus)
{
    ASSERT_TRUE(scaledTwice);
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    for (Pane pane : {Pane::Admin, Pane::Questions, Pane::Auth, Pane::LogButton})
        w.setPaneShown(pane, true);
    ASSERT_TRUE(rig.show());

    const QRect free = w.screen()->availableGeometry();
    ASSERT_LT(free.width(), varnel::TForm1::kDrawn.width());
    EXPECT_TRUE(free.contains(w.frameGeometry())) << free.width() << "x" << free.height();
    // As large as the screen leaves it beside the frame, and no smaller may it be made.
    EXPECT_EQ(w.frameGeometry().width(), free.width());
    EXPECT_EQ(w.minimumSize(), w.size());
    ASSERT_TRUE(bar(w, "scrollHorizontal")->isVisible());
    ASSERT_TRUE(bar(w, "scrollVertical")->isVisible());

    // Tab walks every control; each one it enters is in sight, not under a scroll bar.
    const QRect sight = w.fitter().viewport();
    QWidget* const first = QApplication::focusWidget();
    int visited = 0;
    do {
        QWidget* control = QApplication::focusWidget();
        ASSERT_NE(control, nullptr);
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect place(control->mapTo(&w, QPoint(0, 0)), control->size());
        // A control wider or taller than the window shows from its start.
        const bool fits = place.width() <= sight.width() && place.height() <= sight.height();
        EXPECT_TRUE(fits ? sight.contains(place) : sight.contains(place.topLeft()))
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        QTest::keyClick(control, Qt::Key_Tab);
        ++visited;
    } while (QApplication::focusWidget() != first && visited < 100);
    EXPECT_GT(visited, 20);

    // The far corner, reached by the focus, then the first field again: the controls move
    // together, each one from its own drawn place.
    for (QWidget* target :
         {static_cast<QWidget*>(w.Button_q), static_cast<QWidget*>(w.Edit_login)}) {
        target->setFocus(Qt::TabFocusReason);
        const QPoint scrolled = w.fitter().scrolled();
        if (target == w.Button_q) {
            EXPECT_GT(scrolled.y(), 0);
        }
        EXPECT_EQ(w.TabControl1->pos() + scrolled, QPoint(8, 8));
        EXPECT_EQ(w.GroupBox_log->pos() + scrolled, QPoint(104, 136));
        EXPECT_EQ(w.GroupBox_au->pos() + scrolled, QPoint(144, 160));
    }
    EXPECT_TRUE(rig.messages.errors.empty());
}

} // namespace
