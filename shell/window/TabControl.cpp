// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/TabControl.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace varnel {

namespace {
constexpr int kTabsLeft = 2;
constexpr int kTabGap = 3;
constexpr int kTabPadding = 8;

// A flat tab button as a screen reader sees it: a page tab, selected while it is the control's
// tab, which the reader's press action picks as a click does.
class TabAccessible final : public QAccessibleWidget {
public:
    explicit TabAccessible(QPushButton* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return tab()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tab()->isChecked();
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            tab()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QPushButton* tab() const { return static_cast<QPushButton*>(widget()); }
};

// The toolkit makes an object's interface the first time it is asked for, and keeps it; a button's
// caption or a widget's creation asks before the object is known as a tab or as this control.
void renewAccessible(QObject* object, QAccessible::Role role)
{
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object);
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QAccessibleInterface* tabsAccessible(const QString&, QObject* object)
{
    if (auto* control = qobject_cast<TabControl*>(object))
        return new QAccessibleWidget(control, QAccessible::PageTabList);
    auto* tab = qobject_cast<QPushButton*>(object);
    const auto* control = tab ? qobject_cast<const TabControl*>(tab->parent()) : nullptr;
    if (control && control->isTab(tab))
        return new TabAccessible(tab);
    return nullptr;
}

} // namespace

TabControl::TabControl(const QStringList& tabs, QWidget* parent) : QWidget(parent)
{
    static const bool accessibleTabs = (QAccessible::installFactory(tabsAccessible), true);
    (void)accessibleTabs;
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
    renewAccessible(this, QAccessible::PageTabList);
    for (QPushButton* tab : m_tabs)
        renewAccessible(tab, QAccessible::PageTab);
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

bool TabControl::isTab(const QObject* object) const
{
    return std::find(m_tabs.begin(), m_tabs.end(), object) != m_tabs.end();
}

void TabControl::showSelection()
{
    for (int i = 0; i < count(); ++i) {
        QPushButton* tab = m_tabs[static_cast<std::size_t>(i)];
        const bool selected = i == m_index;
        if (tab->isChecked() == selected)
            continue;
        tab->setChecked(selected);
        if (QAccessible::isActive()) {
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(tab, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    update();
}

void TabControl::keyPressEvent(QKeyEvent* event)
{
    // Space chooses the tab that the focus frame is on, as a click on it does.
    if (count() > 0 && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        pick(std::max(m_index, 0));
        event->accept();
        return;
    }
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
