// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/WindowFitter.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include "runtime/WindowFit.h"

namespace varnel {

namespace {

// Room left around a control brought into sight, so its frame shows too.
constexpr int kSightMargin = 4;
// The window manager tells its frame only once the window is up, and moves nothing when it does:
// the frame is looked for this often, this many times, after the first showing.
constexpr int kFrameLookMs = 100;
constexpr int kFrameLooks = 50;

} // namespace

WindowFitter::WindowFitter(QWidget& window, const QRect& drawn)
    : QObject(&window), m_window(window), m_drawn(drawn),
      m_horizontal(new QScrollBar(Qt::Horizontal, &window)),
      m_vertical(new QScrollBar(Qt::Vertical, &window))
{
    for (QScrollBar* bar : {m_horizontal, m_vertical}) {
        bar->setObjectName(bar == m_horizontal ? QStringLiteral("scrollHorizontal")
                                               : QStringLiteral("scrollVertical"));
        // The keyboard walks the controls, and the focus scrolls; the bars are for the mouse.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            scrollTo({m_horizontal->value(), m_vertical->value()});
        });
    }
    m_window.installEventFilter(this);
    connect(&m_frameLook, &QTimer::timeout, this, [this] {
        // Fitted again once with the frame, when there is one.
        if (frame() != m_fittedFrame) {
            fit();
            m_frameLooks = 0;
        }
        if (--m_frameLooks <= 0)
            m_frameLook.stop();
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now->window() == &m_window && now != &m_window)
            bringIntoSight(now);
    });
}

QMargins WindowFitter::frame() const
{
    // The toolkit knows the frame's width and height, but not always how they split between the
    // sides (a frame reported once the window stands at the screen's corner); taken as a border
    // of one width around it, the rest of the height a title bar above.
    const QRect inside = m_window.geometry();
    const QRect outside = m_window.frameGeometry();
    const int across = std::max(0, outside.width() - inside.width());
    const int down = std::max(0, outside.height() - inside.height());
    const int border = std::min(across / 2, down);
    return {border, down - border, across - border, border};
}

void WindowFitter::fit()
{
    const QScreen* screen = m_window.screen();
    if (screen == nullptr)
        return;
    const QRect free = screen->availableGeometry();
    const QMargins margins = frame();
    const runtime::ScreenRect placed =
        runtime::fitWindow({m_drawn.left(), m_drawn.top(), m_drawn.width(), m_drawn.height()},
                           {margins.left(), margins.top(), margins.right(), margins.bottom()},
                           {free.left(), free.top(), free.width(), free.height()});
    m_fittedFrame = margins;
    // Never smaller than it was fitted to, so a resize hides nothing that the screen had room for.
    m_window.setMinimumSize(placed.width, placed.height);
    // The inside's place, beside the frame: a move of a window whose frame came later may be
    // taken as no move at all.
    m_window.setGeometry(placed.left + margins.left(), placed.top + margins.top(), placed.width,
                         placed.height);
    layOut();
}

QRect WindowFitter::viewport() const
{
    return {0, 0, m_window.width() - (m_vertical->isVisible() ? m_vertical->width() : 0),
            m_window.height() - (m_horizontal->isVisible() ? m_horizontal->height() : 0)};
}

void WindowFitter::layOut()
{
    const int across = m_vertical->sizeHint().width();
    const int down = m_horizontal->sizeHint().height();
    int width = m_window.width();
    int height = m_window.height();
    bool horizontal = width < m_drawn.width();
    bool vertical = height - (horizontal ? down : 0) < m_drawn.height();
    horizontal = width - (vertical ? across : 0) < m_drawn.width();
    if (horizontal)
        height -= down;
    if (vertical)
        width -= across;

    m_horizontal->setVisible(horizontal);
    m_vertical->setVisible(vertical);
    m_horizontal->setGeometry(0, height, width, down);
    m_vertical->setGeometry(width, 0, across, height);
    m_horizontal->setRange(0, std::max(0, m_drawn.width() - width));
    m_vertical->setRange(0, std::max(0, m_drawn.height() - height));
    m_horizontal->setPageStep(width);
    m_vertical->setPageStep(height);
    m_horizontal->setSingleStep(20);
    m_vertical->setSingleStep(20);
    for (QScrollBar* bar : {m_horizontal, m_vertical})
        bar->raise();
    // A window grown again scrolls back as far as its new size allows.
    scrollTo({m_horizontal->value(), m_vertical->value()});
}

void WindowFitter::scrollTo(QPoint offset)
{
    const QPoint by = m_offset - offset;
    if (by.isNull())
        return;
    m_offset = offset;
    // Each control of the window moves by the change, so places set since stay as they are.
    for (QWidget* child : m_window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child == m_horizontal || child == m_vertical)
            continue;
        child->move(child->pos() + by);
    }
}

void WindowFitter::bringIntoSight(QWidget* control)
{
    if (!m_horizontal->isVisible() && !m_vertical->isVisible())
        return;
    const QRect sight = viewport();
    const QRect place(control->mapTo(&m_window, QPoint(0, 0)), control->size());
    QPoint offset = m_offset;
    const auto step = [](int start, int length, int viewStart, int viewLength) {
        if (start - kSightMargin < viewStart)
            return start - kSightMargin - viewStart;
        if (start + length + kSightMargin > viewStart + viewLength)
            return std::min(start - kSightMargin - viewStart,
                            start + length + kSightMargin - viewStart - viewLength);
        return 0;
    };
    offset.rx() += step(place.left(), place.width(), sight.left(), sight.width());
    offset.ry() += step(place.top(), place.height(), sight.top(), sight.height());
    m_horizontal->setValue(std::clamp(offset.x(), 0, m_horizontal->maximum()));
    m_vertical->setValue(std::clamp(offset.y(), 0, m_vertical->maximum()));
}

bool WindowFitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        if (!m_shown) {
            m_shown = true;
            fit();
            m_frameLooks = kFrameLooks;
            m_frameLook.start(kFrameLookMs);
        }
        break;
    case QEvent::Resize:
        layOut();
        break;
    case QEvent::Wheel:
        if (m_vertical->isVisible() || m_horizontal->isVisible()) {
            QScrollBar* bar = m_vertical->isVisible() ? m_vertical : m_horizontal;
            QApplication::sendEvent(bar, event);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnel
