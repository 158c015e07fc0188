// SPDX-License-Identifier: GPL-3.0-or-later
// The shell window as it opens: panes, captions, places, tab order, the password fields, and the
// window's creation on a folder without a service folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "ShellWindowRig.h"
#include "shell/window/MaskEdit.h"
#include "shell/window/TabControl.h"
#include "shell/window/WindowFitter.h"

using testing_support::WindowRig;
using varnel::Pane;

namespace {

// Checks the freshly built window against tables of expected values: which panes are open,
// captions, places, tab order, password stars, length limits and text conversion. Every test
// builds its own WindowRig and reaches the form through it, so nothing carries over from one test
// to the next. Captions and places are read without showing the window, while the tests of focus,
// typing and visibility call rig.show() first. caption() tries group box, button and label in turn
// and takes whatever is left for a line edit, so a table of captions may hold only these four
// kinds of widget.
QString caption(const QWidget* control)
{
    if (auto* box = qobject_cast<const QGroupBox*>(control))
        return box->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    return qobject_cast<const QLineEdit*>(control)->text();
}

// The table names all five panes, so a pane that opens by mistake fails here as surely as a login
// pane that stays shut.
TEST(ShellWindowLayout, OpensWithTheLoginPaneAloneAndTheFocusInTheLogin)
{
    WindowRig rig;
    // The text after << is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
    ASSERT_TRUE(rig.show());
    varnel::TForm1& w = *rig.form;

    const struct {
        Pane pane;
        QWidget* widget;
        bool shown;
    } panes[] = {
        {Pane::Login, w.GroupBox_log, true},    {Pane::Admin, w.TabControl1, false},
        {Pane::Questions, w.GroupBox_q, false}, {Pane::Auth, w.GroupBox_au, false},
        {Pane::LogButton, w.Button_log, false},
    };
    // Three answers must agree for each pane: the form's own visible and enabled state and what Qt
    // says of the widget. QWidget::isVisible() is true only inside a shown window, which is why
    // rig.show() has to come first.
    for (const auto& p : panes) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        EXPECT_EQ(w.paneVisible(p.pane), p.shown);
        EXPECT_EQ(w.paneEnabled(p.pane), p.shown);
        EXPECT_EQ(p.widget->isVisible(), p.shown);
    }
    // The login field opens with a text in it, not empty; a test that types a login of its own has
    // to reckon with that.
    EXPECT_EQ(w.text(varnel::Field::Edit_login), "Логин");
    EXPECT_EQ(QApplication::focusWidget(), w.Edit_login);
    EXPECT_EQ(w.windowTitle(), "Form1");
    EXPECT_EQ(w.objectName(), "Form1");
    EXPECT_EQ(w.Timer1.interval(), 1000);
    EXPECT_TRUE(w.Timer1.running());
}

TEST(ShellWindowLayout, ControlsCarryTheirCaptions)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    // The question labels are expected to carry their own names as text for as long as nothing has
    // set a question.
    const std::pair<QWidget*, const char*> captions[] = {
        {w.GroupBox_log, "Регистрация пользователя"},
        {w.Label_login, "Введите логин"},
        {w.Label_password, "Введите пароль"},
        {w.Button_ok, "Вход"},
        {w.Button_clear, "Очистить"},
        {w.Button_exit, "Выход"},
        {w.Label_name, "Имя пользователя"},
        {w.Label_pas, "Пароль (не менее 5 символов)"},
        {w.Label_date, "Дата регистрации"},
        {w.Label_wrights, "Права доступа к дискам"},
        {w.CheckBox_a, "A"},
        {w.CheckBox_e, "E"},
        {w.Button_change, "Внести изменения"},
        {w.Button_close, "Выход"},
        {w.GroupBox_q, "Ответы на контрольные вопросы"},
        {w.Label_q1, "Label_q1"},
        {w.Label_q3, "Label_q3"},
        {w.Button_q, "Сделано"},
        {w.Button_log, "Окно регистрации"},
        {w.GroupBox_au, "Аутентификационный вопрос"},
        {w.Label_auQ, "Label_auQ"},
        {w.Button_AuOk, "Ввод"},
        {w.TabControl1->tabButton(0), "Пользователь 1"},
        {w.TabControl1->tabButton(3), "Пользователь 4"},
    };
    for (const auto& [control, text] : captions)
        EXPECT_EQ(caption(control), QString::fromUtf8(text)) << control->objectName().toStdString();
    EXPECT_EQ(w.TabControl1->count(), 4);
    EXPECT_EQ(w.tabIndex(), 0);
    EXPECT_TRUE(w.TabControl1->tabButton(0)->isChecked());
    // Edit_login is left out because it opens with a text.
    const QLineEdit* fields[] = {w.Edit_name, w.MaskEdit_pas, w.Edit_date,
                                 w.Edit_q1,   w.Edit_AuA,     w.MaskEdit_password};
    for (const QLineEdit* empty : fields)
        EXPECT_TRUE(empty->text().isEmpty()) << empty->objectName().toStdString();
    // The letters count from 0, so 0 to 4 stand for CheckBox_a to CheckBox_e.
    for (int letter = 0; letter < 5; ++letter)
        EXPECT_FALSE(w.rightChecked(letter));
}

// Each place is relative to the parent named beside it, not to the window. Edit_q3 at (8, 116)
// lies in GroupBox_q at (0, 160), which lies in TabControl1 at (8, 8), so in the window it starts
// at (16, 284). Moving a parent therefore changes one row here, not those of its children.
TEST(ShellWindowLayout, ControlsStandAtTheirPlacesInTheirParents)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    const struct {
        QWidget* control;
        QWidget* parent;
        QRect place;
    } places[] = {
        {w.GroupBox_log, &w, {104, 136, 473, 129}},
        {w.Edit_login, w.GroupBox_log, {120, 20, 345, 21}},
        {w.MaskEdit_password, w.GroupBox_log, {120, 52, 345, 21}},
        {w.Button_exit, w.GroupBox_log, {384, 96, 75, 25}},
        {w.TabControl1, &w, {8, 8, 673, 433}},
        {w.MaskEdit_pas, w.TabControl1, {168, 48, 193, 21}},
        {w.CheckBox_e, w.TabControl1, {304, 104, 33, 17}},
        {w.Button_change, w.TabControl1, {8, 128, 121, 25}},
        {w.Edit_date, w.TabControl1, {168, 72, 193, 21}},
        {w.GroupBox_q, w.TabControl1, {0, 160, 417, 177}},
        {w.Edit_q3, w.GroupBox_q, {8, 116, 401, 21}},
        {w.Button_log, &w, {224, 136, 121, 25}},
        {w.GroupBox_au, &w, {144, 160, 441, 113}},
        {w.Button_AuOk, w.GroupBox_au, {176, 80, 75, 25}},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        EXPECT_EQ(p.control->parentWidget(), p.parent);
        EXPECT_EQ(p.control->geometry(), p.place);
    }

    // Labels keep their places and show their whole caption, without running under the control
    // beside them.
    const struct {
        QLabel* label;
        QPoint at;
        // Null where no control beside the label is checked.
        QWidget* beside;
    } labels[] = {
        {w.Label_login, {16, 28}, w.Edit_login}, {w.Label_password, {16, 60}, w.MaskEdit_password},
        {w.Label_name, {8, 32}, w.Edit_name},    {w.Label_pas, {8, 56}, w.MaskEdit_pas},
        {w.Label_date, {8, 80}, w.Edit_date},    {w.Label_wrights, {8, 104}, w.CheckBox_a},
        {w.Label_q2, {8, 60}, nullptr},          {w.Label_auQ, {16, 24}, nullptr},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label->objectName().toStdString());
        EXPECT_EQ(l.label->pos(), l.at);
        // The width is measured in the label's own font at run time, since the pixels a caption
        // needs depend on the fonts installed.
        EXPECT_GE(l.label->width(), l.label->fontMetrics().horizontalAdvance(l.label->text()));
        if (l.beside) {
            // QRect::right() is the last column inside the rectangle, x + width - 1, so a strict
            // comparison lets the two touch but not overlap. Label_login starts at 16 and its
            // field at 120, which leaves it at most 104 pixels.
            EXPECT_LT(l.label->geometry().right(), l.beside->x());
        }
    }
    // The tabs stay above the page's first row of controls.
    EXPECT_LE(w.TabControl1->tabButton(0)->geometry().bottom(), w.Edit_name->y());

    // The window has not been shown in this test, so these are the position and size set at
    // creation, before the platform could move or fit it.
    EXPECT_EQ(w.pos(), QPoint(203, 135));
    EXPECT_EQ(w.size(), QSize(696, 480));
    // The casts give the braced list a single element type; without them the differing pointer
    // types would not compile.
    for (QWidget* control :
         {static_cast<QWidget*>(w.Edit_login), static_cast<QWidget*>(w.Label_auQ),
          static_cast<QWidget*>(w.GroupBox_q), static_cast<QWidget*>(w.Button_q)})
        EXPECT_EQ(control->font().pointSize(), 8) << control->objectName().toStdString();
}

TEST(ShellWindowLayout, TabWalksTheControlsInTheirOrder)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    // Qt passes over hidden and disabled controls when Tab is pressed, so every pane has to be
    // open for the whole chain to be walked.
    for (Pane pane : {Pane::Admin, Pane::Questions, Pane::Auth, Pane::LogButton})
        w.setPaneShown(pane, true);
    ASSERT_TRUE(rig.show());

    // The last entry repeats the first: 25 presses of Tab visit 25 controls and must end where
    // they began, which shows that the chain is closed. Edit_date belongs to it although it
    // refuses typing.
    const QWidget* order[] = {
        w.Edit_login,  w.MaskEdit_password, w.Button_ok,      w.Button_clear,  w.Button_exit,
        w.TabControl1, w.Edit_name,         w.MaskEdit_pas,   w.CheckBox_a,    w.CheckBox_b,
        w.CheckBox_c,  w.CheckBox_d,        w.CheckBox_e,     w.Button_change, w.Edit_date,
        w.Edit_expiry, w.Button_close,      w.Button_warnLog, w.Edit_q1,       w.Edit_q2,
        w.Edit_q3,     w.Button_q,          w.Button_log,     w.Edit_AuA,      w.Button_AuOk,
        w.Edit_login,
    };
    ASSERT_EQ(QApplication::focusWidget(), order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Fatal on purpose, as each press goes to the control that has the focus; after one wrong
        // step all later ones would be compared with the wrong entry.
        ASSERT_EQ(QApplication::focusWidget(), order[i])
            << "step " << i << ": " << QApplication::focusWidget()->objectName().toStdString();
    }
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST(ShellWindowLayout, AScreenWithRoomKeepsTheDrawnSizeAndAResizeHidesNothing)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    EXPECT_EQ(w.size(), QSize(696, 480));
    EXPECT_EQ(w.minimumSize(), QSize(696, 480));
    EXPECT_TRUE(w.screen()->availableGeometry().contains(w.frameGeometry()));
    // The minimum size equals the drawn size, so Qt raises the 300 x 200 asked for here back to
    // 696 x 480.
    w.resize(300, 200);
    EXPECT_EQ(w.size(), QSize(696, 480));
    // Only the window's direct children are searched, so scroll bars belonging to controls inside
    // it are not counted.
    for (auto* bar : w.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(bar->isVisible()) << bar->objectName().toStdString();
    EXPECT_EQ(w.fitter().scrolled(), QPoint(0, 0));
    EXPECT_EQ(w.GroupBox_log->pos(), QPoint(104, 136));
}

TEST(ShellWindowLayout, PasswordFieldsShowOneStarPerCharacter)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    // MaskEdit_pas lies on the administration page and can be typed into only while that pane is
    // shown.
    w.setPaneShown(Pane::Admin, true);
    ASSERT_TRUE(rig.show());
    for (varnel::MaskEdit* field : {w.MaskEdit_password, w.MaskEdit_pas}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        // Six Cyrillic letters and a digit make 7 characters but 13 bytes in UTF-8, so seven stars
        // prove that characters are counted, not bytes.
        WindowRig::typeInto(field, "пароль7");
        EXPECT_EQ(field->displayText(), QString(7, u'*'));
        EXPECT_EQ(field->text(), QString::fromUtf8("пароль7"));
    }
    EXPECT_EQ(w.text(varnel::Field::MaskEdit_password), "пароль7");
    EXPECT_EQ(w.text(varnel::Field::MaskEdit_pas), "пароль7");
}

TEST(ShellWindowLayout, TypingStopsAtTwentyCharactersAndTheDateCannotBeEdited)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    w.setPaneShown(Pane::Admin, true);
    ASSERT_TRUE(rig.show());

    // Of the 26 letters typed the first 20 stay, up to "t"; the rest are dropped without changing
    // what is already there.
    WindowRig::typeInto(w.MaskEdit_pas, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(w.text(varnel::Field::MaskEdit_pas), "abcdefghijklmnopqrst");

    // The program can still set the date; only typing and deleting by the user must have no
    // effect.
    w.setText(varnel::Field::Edit_date, "22.12.2026");
    WindowRig::typeInto(w.Edit_date, "x");
    QTest::keyClick(w.Edit_date, Qt::Key_Backspace);
    EXPECT_EQ(w.text(varnel::Field::Edit_date), "22.12.2026");
}

TEST(ShellWindowLayout, TextsCrossTheWindowAsUtf8AndLabelsGrowWithTheirText)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    const std::string question = "Чему равна секретная функция при аргументе 7?";
    // The form takes and returns std::string in UTF-8 while the widgets hold QString, so a
    // non-Latin text has to survive the conversion both ways.
    w.setText(varnel::Field::Label_auQ, question);
    EXPECT_EQ(w.text(varnel::Field::Label_auQ), question);
    EXPECT_GE(w.Label_auQ->width(),
              w.Label_auQ->fontMetrics().horizontalAdvance(w.Label_auQ->text()));

    w.setText(varnel::Field::Edit_q2, "Ёлка");
    EXPECT_EQ(w.Edit_q2->text(), QString::fromUtf8("Ёлка"));
    // Index 2 must reach the third box and leave its neighbour alone, which would catch an index
    // that is off by one.
    w.setRightChecked(2, true);
    EXPECT_TRUE(w.CheckBox_c->isChecked());
    EXPECT_TRUE(w.rightChecked(2));
    EXPECT_FALSE(w.rightChecked(1));
}

TEST(ShellWindowLayout, CreationWithoutAServiceFolderShowsTheErrorAndOpensAllTheSame)
{
    WindowRig rig(/*provisioned=*/false);
    // Read before show(), so the error was raised while the rig was building the window, and
    // exactly once.
    EXPECT_EQ(rig.messages.errors, std::vector<std::string>{"File not found."});
    EXPECT_TRUE(rig.messages.messages.empty());
    ASSERT_TRUE(rig.show());
    varnel::TForm1& w = *rig.form;
    // The failure must not stop the window from opening in its usual state, with the login pane
    // alone and the focus in the login.
    EXPECT_TRUE(w.GroupBox_log->isVisible());
    EXPECT_FALSE(w.TabControl1->isVisible());
    EXPECT_FALSE(w.GroupBox_au->isVisible());
    EXPECT_EQ(w.text(varnel::Field::Edit_login), "Логин");
    EXPECT_EQ(QApplication::focusWidget(), w.Edit_login);
}

} // namespace
