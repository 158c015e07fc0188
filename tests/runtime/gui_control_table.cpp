// SPDX-License-Identifier: GPL-3.0-or-later
// A window drawn from a control table: the rows' places and parents, the tab order through the
// controls that take the focus, Enter in a field as a click of its button, the lookups, and the
// rows that cannot be made.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "QtTestApp.h"
#include "runtime/qt/ControlTable.h"

namespace {

testing::Environment* const qtEnvironment =
    testing::AddGlobalTestEnvironment(new testing_support::QtTestEnvironment("control_table"));

using runtime::control;
using runtime::ControlRow;
using runtime::ControlTable;

// A small form: a box with a caption, its field, a box and two buttons.
struct Form {
    QWidget window;
    QGroupBox* box = nullptr;
    QLabel* caption = nullptr;
    QLabel* note = nullptr;
    QLineEdit* field = nullptr;
    QCheckBox* check = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* later = nullptr;
    int presses = 0;
    ControlTable table{window, rows()};

    std::vector<ControlRow> rows()
    {
        return {
            {.make = control(box), .name = "box", .text = "Box", .place = {10, 10, 300, 200}},
            {.make = control(caption),
             .name = "caption",
             .parent = "box",
             .text = "A caption far wider than its room",
             .place = {8, 20, 40, 0},
             .buddy = "field"},
            {.make = control(note),
             .name = "note",
             .parent = "box",
             .text = "Note",
             .place = {8, 100, 0, 0},
             .key = 7},
            {.make = control(field),
             .name = "field",
             .parent = "box",
             .place = {60, 16, 200, 21},
             .enter = "ok",
             .group = 1},
            {.make = control(check),
             .name = "check",
             .parent = "box",
             .text = "C",
             .place = {60, 44, 40, 17},
             .description = "Right C",
             .group = 1},
            {.make = control(ok),
             .name = "ok",
             .text = "OK",
             .place = {10, 220, 75, 25},
             .press = [this] { ++presses; },
             .toolTip = "Does it"},
            {.make = control(later),
             .name = "later",
             .text = "Later",
             .place = {100, 220, 75, 25},
             .hidden = true},
        };
    }
};

TEST(ControlTable, MakesEachRowUnderItsParentAtItsPlace)
{
    Form form;
    EXPECT_EQ(form.field->parentWidget(), form.box);
    EXPECT_EQ(form.ok->parentWidget(), &form.window);
    EXPECT_EQ(form.field->objectName(), "field");
    EXPECT_EQ(form.field->geometry(), QRect(60, 16, 200, 21));
    EXPECT_EQ(form.check->text(), "C");
    EXPECT_EQ(form.box->title(), "Box");
    EXPECT_EQ(form.caption->buddy(), form.field);
    EXPECT_EQ(form.check->accessibleDescription(), "Right C");
    EXPECT_EQ(form.ok->toolTip(), "Does it");
    EXPECT_TRUE(form.later->isHidden());
    EXPECT_FALSE(form.later->isEnabled());
    EXPECT_FALSE(form.ok->isHidden());
}

TEST(ControlTable, ACaptionSizesItselfToItsTextWithinItsRoom)
{
    Form form;
    // At its place's corner, no wider than the room up to the field beside it.
    EXPECT_EQ(form.caption->pos(), QPoint(8, 20));
    EXPECT_LE(form.caption->width(), 40);
    EXPECT_GT(form.caption->height(), 0);
    // Without a room, as wide as its text.
    EXPECT_EQ(form.note->pos(), QPoint(8, 100));
    EXPECT_EQ(form.note->size(), form.note->sizeHint());
}

TEST(ControlTable, TheTabOrderIsTheRowsOrderOverTheControlsThatTakeTheFocus)
{
    Form form;
    EXPECT_EQ(form.field->nextInFocusChain(), form.check);
    EXPECT_EQ(form.check->nextInFocusChain(), form.ok);
    EXPECT_EQ(form.ok->nextInFocusChain(), form.later);
}

TEST(ControlTable, ButtonsRunTheirPressAndEnterInAFieldClicksItsButtonWhileEnabled)
{
    Form form;
    QTest::mouseClick(form.ok, Qt::LeftButton);
    EXPECT_EQ(form.presses, 1);
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_EQ(form.presses, 2);
    form.ok->setEnabled(false);
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_EQ(form.presses, 2);
}

TEST(ControlTable, FindsControlsByNameKeyAndGroup)
{
    Form form;
    EXPECT_EQ(form.table.find("check"), form.check);
    EXPECT_EQ(form.table.find("nothing"), nullptr);
    EXPECT_EQ(form.table.find(7), form.note);
    EXPECT_EQ(form.table.find(8), nullptr);
    EXPECT_EQ(form.table.find(-1), nullptr);
    EXPECT_EQ(form.table.group(1), (std::vector<QWidget*>{form.field, form.check}));
    EXPECT_TRUE(form.table.group(0).empty());
    EXPECT_EQ(form.table.all<QPushButton>(), (std::vector<QPushButton*>{form.ok, form.later}));
    EXPECT_EQ(form.table.rowOf(form.note).key, 7);
}

// Rows that name what is not there, or ask a control for what it cannot do, are refused while
// the window is made.
TEST(ControlTable, RefusesRowsThatCannotBeMade)
{
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
    struct Case {
        const char* what;
        std::vector<ControlRow> rows;
    };
    const auto cases = [&] {
        std::vector<Case> all;
        all.push_back({"a parent that comes later",
                       {{.make = control(label), .name = "label", .parent = "box"}}});
        all.push_back({"Enter clicking a control that is no button",
                       {{.make = control(label), .name = "label"},
                        {.make = control(edit), .name = "edit", .enter = "label"}}});
        all.push_back({"a buddy given to a control that is no caption",
                       {{.make = control(edit), .name = "edit"},
                        {.make = control(button), .name = "button", .buddy = "edit"}}});
        all.push_back({"a press for a control without a signal of its own",
                       {{.make = control(label), .name = "label", .press = [] {}}}});
        return all;
    }();
    for (const Case& c : cases) {
        QWidget window;
        EXPECT_THROW(ControlTable(window, c.rows), std::exception) << c.what;
    }
}

} // namespace
