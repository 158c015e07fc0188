#include "shell/window/TabControl.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace varnel {

namespace {
constexpr int kTabsLeft = 2;
constexpr int kTabGap = 3;
constexpr int kTabPadding = 8;
} // namespace

TabControl::TabControl(const QStringList& tabs, QWidget* parent) : QWidget(parent)
{
    // The control itself takes the focus, as one control; its tabs do not.
    setFocusPolicy(Qt::StrongFocus);
    int x = kTabsLeft;
    for (int i = 0; i < tabs.size(); ++i) {
        auto* tab = new QPushButton(tabs.at(i), this);
        tab->setObjectName(QStringLiteral("tab%1").arg(i));
        tab->setFlat(true);
        tab->setCheckable(true);
        tab->setFocusPolicy(Qt::NoFocus);
        const int width = tab->fontMetrics().horizontalAdvance(tabs.at(i)) + 2 * kTabPadding;
        tab->setGeometry(x, kTabsTop, width, kTabsHeight);
        x += width + kTabGap;
        connect(tab, &QPushButton::clicked, this, [this, i] { pick(i); });
        m_tabs.push_back(tab);
    }
    m_index = m_tabs.empty() ? -1 : 0;
    showSelection();
}

void TabControl::setTabIndex(int index)
{
    m_index = (index >= 0 && index < count()) ? index : -1;
    showSelection();
}

void TabControl::pick(int index)
{
    const bool other = index != m_index;
    // A click toggles a checkable button; the selection decides its state, so a click on the
    // selected tab leaves it selected.
    m_index = index;
    showSelection();
    if (other)
        emit changed();
}

void TabControl::showSelection()
{
    for (int i = 0; i < count(); ++i)
        m_tabs[static_cast<std::size_t>(i)]->setChecked(i == m_index);
    update();
}

void TabControl::keyPressEvent(QKeyEvent* event)
{
    if (count() == 0 || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        QWidget::keyPressEvent(event);
        return;
    }
    int next = 0;
    if (m_index >= 0)
        next = event->key() == Qt::Key_Left ? std::max(m_index - 1, 0)
                                            : std::min(m_index + 1, count() - 1);
    if (next != m_index)
        pick(next);
    event->accept();
}

void TabControl::paintEvent(QPaintEvent*)
{
    // The keyboard focus shows as a focus frame around the selected tab (or the first, with none).
    if (!hasFocus() || count() == 0)
        return;
    const QPushButton* tab = m_tabs[static_cast<std::size_t>(std::max(m_index, 0))];
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = tab->geometry().adjusted(-1, -1, 1, 1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace varnel
