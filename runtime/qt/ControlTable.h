// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QAbstractButton>
#include <QLineEdit>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

// A window lists its controls once, as rows, and keeps the table for its lookups:
//
//     std::vector<runtime::ControlRow> rows{
//         {.make = runtime::control(Button1),
//          .name = "Button1",
//          .text = QStringLiteral("Закодировать"),
//          .place = {8, 8, 89, 25},
//          .press = [this] { Button1Click(); }},
//         {.make = runtime::control(Edit_key),
//          .name = "Edit_key",
//          .place = {8, 40, 89, 21},
//          .enter = "Button1"},
//     };
//     m_controls = std::make_unique<runtime::ControlTable>(*this, std::move(rows));
//
// Rows that cannot be made throw while the window is made: a parent that is not an earlier row,
// an Enter or a buddy that names no row or a control of the wrong kind, a press for a kind
// without a signal of its own.
namespace runtime {

struct ControlRow;

// Makes a row's control under its parent and keeps it where the window holds it; control() makes
// one for a kind of widget. The table names and places what it returns.
using MakeControl = std::function<QWidget*(QWidget& parent, const ControlRow& row)>;

// One control of a window drawn from a table: what it is, where it goes, what it says, what it
// does and how the window finds it again. The rows of a window are given in the order the
// controls are made, which is also their tab order.
struct ControlRow {
    MakeControl make;
    // The object name; later rows name the control by it (parent, enter, buddy).
    const char* name = nullptr;
    // The name of an earlier row, or nullptr for the window itself.
    const char* parent = nullptr;
    // The caption, title or initial text.
    QString text = {};
    // The place and size in the parent. A label whose place has no height sizes itself to its
    // caption at the place's top left; the place's width is then the most room it may take, and
    // a wider caption is narrowed to fit (0: any width).
    QRect place = {};
    // What the control does: a button's click, Enter in a field, or the signal given to
    // control(). Runs on the control's own signal, for as long as the control lives.
    std::function<void()> press = {};
    // For a field: the name of the row whose button Enter in the field clicks (a click does
    // nothing while that button is disabled).
    const char* enter = nullptr;
    // For a caption: the name of the row it captions, which a screen reader then reads under it.
    const char* buddy = nullptr;
    // What a screen reader reads for the control where its caption does not say it, and beside it.
    QString accessibleName = {};
    QString description = {};
    QString toolTip = {};
    // The window's own number for the control, for its lookups (ControlTable::find); -1: none.
    int key = -1;
    // The window's own group of controls switched together (ControlTable::group); 0: none.
    int group = 0;
    // Starts hidden and disabled.
    bool hidden = false;
    // The control's own settings beyond the table's, run once it is made and placed.
    std::function<void()> setUp = {};
};

// The controls of a window, made from its rows. The constructor makes every control in the rows'
// order, names and places it, connects what it does, sets the names a screen reader reads, hides
// the rows that start hidden, and chains the tab order through the rows' controls that take the
// focus, in the rows' order. The controls are the window's children: they go with the window.
class ControlTable {
public:
    ControlTable(QWidget& window, std::vector<ControlRow> rows);

    // The control of the row named `name`, or of the row with `key`; nullptr where there is none.
    QWidget* find(std::string_view name) const;
    QWidget* find(int key) const;
    // The controls of a group, in the rows' order.
    std::vector<QWidget*> group(int group) const;
    // Every control of a kind, in the rows' order.
    template <class Widget>
    std::vector<Widget*> all() const
    {
        std::vector<Widget*> found;
        for (QWidget* control : m_controls)
            if (auto* widget = qobject_cast<Widget*>(control))
                found.push_back(widget);
        return found;
    }
    // The row a control was made from; `control` must be one of the table's.
    const ControlRow& rowOf(const QWidget* control) const;

private:
    std::size_t indexOf(std::string_view name) const;

    std::vector<ControlRow> m_rows;
    std::vector<QWidget*> m_controls;
};

// How control() makes a widget of a kind by default: with the row's text where the kind takes one
// (a caption, a title, an initial text), else with its parent alone.
template <class Widget>
struct NewControl {
    Widget* operator()(QWidget& parent, const QString& text) const
    {
        if constexpr (std::is_constructible_v<Widget, const QString&, QWidget*>)
            return new Widget(text, &parent);
        else
            return new Widget(&parent);
    }
};

// The maker of a row's control of the kind `Widget`: `create(parent, text)` makes it (by default
// with NewControl), `kept` is where the window holds it, and the row's press runs on `pressed`,
// the kind's own signal; by default a button's click and Enter in a field.
template <class Widget, class Create = NewControl<Widget>, class Signal = std::nullptr_t>
MakeControl control(Widget*& kept, Create create = {}, Signal pressed = nullptr)
{
    return [&kept, create, pressed](QWidget& parent, const ControlRow& row) -> QWidget* {
        Widget* made = create(parent, row.text);
        kept = made;
        if (row.press) {
            if constexpr (!std::is_null_pointer_v<Signal>)
                QObject::connect(made, pressed, made, row.press);
            else if constexpr (std::is_base_of_v<QAbstractButton, Widget>)
                QObject::connect(made, &QAbstractButton::clicked, made, row.press);
            else if constexpr (std::is_base_of_v<QLineEdit, Widget>)
                QObject::connect(made, &QLineEdit::returnPressed, made, row.press);
            else
                throw std::logic_error("a control without a signal of its own cannot be pressed");
        }
        return made;
    };
}

} // namespace runtime
