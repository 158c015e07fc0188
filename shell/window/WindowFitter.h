// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

class QEvent;
class QScrollBar;
class QWidget;

namespace varnel {

// Keeps a window of fixed places on the screen and its controls within reach. At its first
// showing the window goes where it was drawn if it fits there, else it is fitted to the screen's
// free area and centred (runtime::fitWindow); once the window manager's frame is known, it is
// fitted again with it. The window cannot be made smaller than that, and where the screen leaves
// less than the drawn size, the window's controls scroll: scroll bars at its edges, the wheel, and
// the keyboard focus, which brings the control it enters into sight.
class WindowFitter final : public QObject {
public:
    // `drawn`: the frame's top left corner and the inside's size as drawn.
    WindowFitter(QWidget& window, const QRect& drawn);

    // How far the controls are scrolled, and the part of the window they show in.
    QPoint scrolled() const noexcept { return m_offset; }
    QRect viewport() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    void layOut();
    void scrollTo(QPoint offset);
    void bringIntoSight(QWidget* control);
    QMargins frame() const;

    QWidget& m_window;
    QRect m_drawn;
    QScrollBar* m_horizontal;
    QScrollBar* m_vertical;
    QPoint m_offset;
    bool m_shown = false;
    QMargins m_fittedFrame;
    QTimer m_frameLook;
    int m_frameLooks = 0;
};

} // namespace varnel
