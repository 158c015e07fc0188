// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/qt/ControlTable.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <QFont>
#include <QFontMetrics>
#include <QLabel>

namespace runtime {

namespace {

// A caption's place gives no height: the label sizes itself to its caption. A caption beside a
// control gets at most the room up to that control: where the desktop font is wider than the one
// the layout was drawn for, the caption is narrowed to fit rather than hidden under the control.
void fitCaption(QLabel& label, const QRect& place)
{
    const int room = place.width();
    label.move(place.topLeft());
    const QString caption = label.text();
    const int width = label.fontMetrics().horizontalAdvance(caption);
    if (room > 0 && width > room) {
        // Metrics of a stretched font round per glyph, so narrow step by step until it fits.
        QFont narrow = label.font();
        for (int stretch = room * 100 / width; stretch >= 70; --stretch) {
            narrow.setStretch(stretch);
            if (QFontMetrics(narrow).horizontalAdvance(caption) <= room)
                break;
        }
        label.setFont(narrow);
    }
    label.adjustSize();
    if (room > 0 && label.width() > room)
        label.resize(room, label.height());
}

// A control that a row's field takes to be of a kind.
template <class Widget>
Widget& as(QWidget* control)
{
    auto* widget = qobject_cast<Widget*>(control);
    if (widget == nullptr)
        throw std::logic_error(control->objectName().toStdString() + " is not a " +
                               Widget::staticMetaObject.className());
    return *widget;
}

void place(QWidget& control, const QRect& place)
{
    if (auto* label = qobject_cast<QLabel*>(&control); label != nullptr && place.height() == 0)
        fitCaption(*label, place);
    else
        control.setGeometry(place);
}

} // namespace

ControlTable::ControlTable(QWidget& window, std::vector<ControlRow> rows) : m_rows(std::move(rows))
{
    m_controls.reserve(m_rows.size());
    for (const ControlRow& row : m_rows) {
        QWidget* parent = row.parent != nullptr ? m_controls.at(indexOf(row.parent)) : &window;
        QWidget* control = row.make(*parent, row);
        control->setObjectName(QString::fromLatin1(row.name));
        place(*control, row.place);
        m_controls.push_back(control);
        if (row.setUp)
            row.setUp();
    }

    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const ControlRow& row = m_rows[i];
        QWidget* control = m_controls[i];
        if (row.enter != nullptr)
            QObject::connect(&as<QLineEdit>(control), &QLineEdit::returnPressed,
                             &as<QAbstractButton>(m_controls.at(indexOf(row.enter))),
                             &QAbstractButton::click);
        if (row.buddy != nullptr)
            as<QLabel>(control).setBuddy(m_controls.at(indexOf(row.buddy)));
        if (!row.accessibleName.isEmpty())
            control->setAccessibleName(row.accessibleName);
        if (!row.description.isEmpty())
            control->setAccessibleDescription(row.description);
        if (!row.toolTip.isEmpty())
            control->setToolTip(row.toolTip);
        if (row.hidden) {
            control->setVisible(false);
            control->setEnabled(false);
        }
        if ((control->focusPolicy() & Qt::TabFocus) != 0) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

std::size_t ControlTable::indexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (m_rows[i].name == name)
            return i;
    throw std::out_of_range("no control named " + std::string(name) + " among the rows made");
}

QWidget* ControlTable::find(std::string_view name) const
{
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (m_rows[i].name == name)
            return m_controls[i];
    return nullptr;
}

QWidget* ControlTable::find(int key) const
{
    if (key < 0)
        return nullptr;
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (m_rows[i].key == key)
            return m_controls[i];
    return nullptr;
}

std::vector<QWidget*> ControlTable::group(int group) const
{
    std::vector<QWidget*> found;
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (group != 0 && m_rows[i].group == group)
            found.push_back(m_controls[i]);
    return found;
}

const ControlRow& ControlTable::rowOf(const QWidget* control) const
{
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i] == control)
            return m_rows[i];
    throw std::out_of_range("not a control of the table");
}

} // namespace runtime
