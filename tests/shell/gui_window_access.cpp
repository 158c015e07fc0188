// SPDX-License-Identifier: GPL-3.0-or-later
// The shell window as a screen reader and a keyboard-only person meet it: the name and role of
// every control in the accessibility tree, the flat tabs as page tabs, the questions read with
// their answer fields, and Enter and Tab in the panes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QSignalSpy>

#include "ShellWindowRig.h"
#include "runtime/DateTime.h"
#include "shell/Journal.h"
#include "shell/ServiceFiles.h"

using testing_support::WindowRig;
using varnel::Field;
using varnel::Pane;

namespace {

// A missing interface is recorded as a failure here, but the null pointer is still returned.
// nameOf turns it into an empty string, and expectNamesAndRoles stops at it. Qt keeps the returned
// interface in its own cache, so no caller deletes it.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr) << object->objectName().toStdString();
    return iface;
}

// Gives the name a reader would speak. After a null interface it returns an empty string, so the
// test goes on to its comparison instead of crashing.
QString nameOf(QObject* object)
{
    QAccessibleInterface* iface = accessible(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Every interface under `root`, hidden ones too: a screen reader walks them all.
void collect(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& all)
{
    // The root goes in before its children, so the window's own interface is checked too. A child
    // slot may be null and is skipped.
    all.push_back(root);
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i))
            collect(child, all);
}

// Fails for each name, description or value in the tree of `window` that is one of its objects'
// names.
void expectNoObjectNames(QWidget& window)
{
    // findChildren returns descendants only, so the window's own object name is put in by hand. It
    // goes in unfiltered and must not be empty, because an empty entry would match each interface
    // that has no description or value.
    std::set<QString> objectNames{window.objectName()};
    // Unnamed objects are left out for the same reason: their empty string would match interfaces
    // whose texts are legitimately empty.
    for (const QObject* object : window.findChildren<QObject*>())
        if (!object->objectName().isEmpty())
            objectNames.insert(object->objectName());
    std::vector<QAccessibleInterface*> all;
    collect(accessible(&window), all);
    // A floor on the size of the tree. Without it, a tree that lost its children would pass the
    // loop below with nothing checked.
    EXPECT_GT(all.size(), 20u);
    for (QAccessibleInterface* iface : all)
        for (QAccessible::Text text :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            EXPECT_FALSE(objectNames.contains(iface->text(text)))
                << "an object's name in the tree: " << iface->text(text).toStdString();
}

// One row of the table of wanted names and roles. The name is UTF-8, and an empty one means that
// the control must have no name, as with TabControl1. The control pointer is borrowed from the
// form, which must outlive the table.
struct Expected {
    QWidget* control;
    const char* name;
    QAccessible::Role role;
};

void expectNamesAndRoles(const std::vector<Expected>& table)
{
    for (const Expected& e : table) {
        SCOPED_TRACE(e.control->objectName().toStdString());
        QAccessibleInterface* iface = accessible(e.control);
        // ASSERT leaves the whole helper, so rows after a missing interface are not checked. A
        // wrong name or role only fails its own row and the loop goes on.
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), e.name);
        EXPECT_EQ(iface->role(), e.role);
    }
}

std::vector<bool> selectedTabs(varnel::TabControl& tabs)
{
    // Reads the selection as a reader gets it, from the state of each tab's interface and not from
    // the form's tab index. The result is in tab order, so {false, true, false, false} means that
    // the second tab is selected.
    std::vector<bool> selected;
    for (int i = 0; i < tabs.count(); ++i)
        selected.push_back(accessible(tabs.tabButton(i))->state().selected);
    return selected;
}

TEST(ShellWindowAccessible, EveryControlHasItsNameAndRole)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    using R = QAccessible::Role;
    // The window is never shown in this test, and the controls of all panes must still carry their
    // names. Most captions and their fields share one name. The question rows differ, "Контрольный
    // вопрос 1" against "Ответ на контрольный вопрос 1", because no question has been asked yet;
    // once one is, both sides carry its text, which the ShellKeys tests check.
    expectNamesAndRoles({
        {&w, "Оболочка доступа varnel", R::Client},
        {w.GroupBox_log, "Регистрация пользователя", R::Grouping},
        {w.Label_login, "Введите логин", R::StaticText},
        {w.Edit_login, "Введите логин", R::EditableText},
        {w.Label_password, "Введите пароль", R::StaticText},
        {w.MaskEdit_password, "Введите пароль", R::EditableText},
        {w.Button_ok, "Вход", R::Button},
        {w.Button_clear, "Очистить", R::Button},
        {w.Button_exit, "Выход", R::Button},
        {w.TabControl1, "", R::PageTabList},
        {w.TabControl1->tabButton(0), "Пользователь 1", R::PageTab},
        {w.TabControl1->tabButton(1), "Пользователь 2", R::PageTab},
        {w.TabControl1->tabButton(2), "Пользователь 3", R::PageTab},
        {w.TabControl1->tabButton(3), "Пользователь 4", R::PageTab},
        {w.Label_name, "Имя пользователя", R::StaticText},
        {w.Edit_name, "Имя пользователя", R::EditableText},
        {w.Label_pas, "Пароль (не менее 5 символов)", R::StaticText},
        {w.MaskEdit_pas, "Пароль (не менее 5 символов)", R::EditableText},
        {w.Label_date, "Дата регистрации", R::StaticText},
        {w.Edit_date, "Дата регистрации", R::EditableText},
        {w.Label_wrights, "Права доступа к дискам", R::StaticText},
        {w.CheckBox_a, "A", R::CheckBox},
        {w.CheckBox_b, "B", R::CheckBox},
        {w.CheckBox_c, "C", R::CheckBox},
        {w.CheckBox_d, "D", R::CheckBox},
        {w.CheckBox_e, "E", R::CheckBox},
        {w.Button_change, "Внести изменения", R::Button},
        {w.Button_close, "Выход", R::Button},
        {w.GroupBox_q, "Ответы на контрольные вопросы", R::Grouping},
        {w.Label_q1, "Контрольный вопрос 1", R::StaticText},
        {w.Edit_q1, "Ответ на контрольный вопрос 1", R::EditableText},
        {w.Label_q2, "Контрольный вопрос 2", R::StaticText},
        {w.Edit_q2, "Ответ на контрольный вопрос 2", R::EditableText},
        {w.Label_q3, "Контрольный вопрос 3", R::StaticText},
        {w.Edit_q3, "Ответ на контрольный вопрос 3", R::EditableText},
        {w.Button_q, "Сделано", R::Button},
        {w.Button_log, "Окно регистрации", R::Button},
        {w.GroupBox_au, "Аутентификационный вопрос", R::Grouping},
        {w.Label_auQ, "Аутентификационный вопрос", R::StaticText},
        {w.Edit_AuA, "Ответ на аутентификационный вопрос", R::EditableText},
        {w.Button_AuOk, "Ввод", R::Button},
    });
    // A drive box is named by its letter alone, which says little when heard, so the description
    // must supply the caption of the group. The first and the last box stand for the row.
    for (QCheckBox* box : {w.CheckBox_a, w.CheckBox_e})
        EXPECT_EQ(accessible(box)->text(QAccessible::Description),
                  QStringLiteral("Права доступа к дискам"));
    // The captions on the screen stay as they are.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Form1"));
    // Before any question is asked these captions equal their object names. They are what would
    // leak into the tree if the accessible names were left to default to the label text, hence the
    // search that follows.
    EXPECT_EQ(w.Label_q1->text(), QStringLiteral("Label_q1"));
    EXPECT_EQ(w.Label_auQ->text(), QStringLiteral("Label_auQ"));
    expectNoObjectNames(w);
}

TEST(ShellWindowAccessible, PasswordsReachTheReaderOnlyAsStars)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    // MaskEdit_pas lies in the admin pane, so that pane must be shown before keys can be typed
    // into the field.
    w.setPaneShown(Pane::Admin, true);
    ASSERT_TRUE(rig.show());
    for (varnel::MaskEdit* field : {w.MaskEdit_password, w.MaskEdit_pas}) {
        SCOPED_TRACE(field->objectName().toStdString());
        WindowRig::typeInto(field, "secret7");
        QAccessibleInterface* iface = accessible(field);
        EXPECT_TRUE(iface->state().passwordEdit);
        // The typed text is "secret7" and the search is for "secret", so a value that leaks all
        // but the last character is caught as well.
        EXPECT_FALSE(iface->text(QAccessible::Value).contains(QStringLiteral("secret")));
        // The text interface is a second way for a reader to get at the content, separate from the
        // value. It is optional, so its absence is not a failure.
        if (QAccessibleTextInterface* text = iface->textInterface()) {
            EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("secret")));
        }
    }
}

TEST(ShellWindowAccessible, TabsTellWhichIsSelectedAndThePressActionPicksOne)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    varnel::TabControl& tabs = *w.TabControl1;
    w.setPaneShown(Pane::Admin, true);
    ASSERT_TRUE(rig.show());
    // The spy is attached after the pane is shown, so signals from the setup are not counted. It
    // is never cleared, which makes the counts in the table running totals.
    QSignalSpy changes(&tabs, &varnel::TabControl::changed);

    // Only a press that moves the selection may emit the signal. Setting none and pressing tab 2
    // gives the first change; setting 2 and pressing 2 leaves the total at 1; setting 3 is silent,
    // and pressing 1 then brings it to 2.
    const struct {
        int set;   // set by the program; -1 none
        int press; // then pressed through the reader's action; -1 none
        std::vector<bool> selected;
        int changes;
    } steps[] = {
        {0, -1, {true, false, false, false}, 0}, {-1, -1, {false, false, false, false}, 0},
        {-1, 2, {false, false, true, false}, 1}, {2, 2, {false, false, true, false}, 1},
        {3, 1, {false, true, false, false}, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("set " + std::to_string(step.set) + ", press " + std::to_string(step.press));
        // Runs in every step, also with -1, which clears the selection rather than leaving the
        // previous one.
        w.setTabIndex(step.set);
        if (step.press >= 0) {
            QAccessibleActionInterface* action =
                accessible(tabs.tabButton(step.press))->actionInterface();
            ASSERT_NE(action, nullptr);
            ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
            action->doAction(QAccessibleActionInterface::pressAction());
        }
        EXPECT_EQ(selectedTabs(tabs), step.selected);
        EXPECT_EQ(changes.count(), step.changes);
        for (int i = 0; i < tabs.count(); ++i) {
            // A page tab is selectable but must not be checkable, or it would be presented as a
            // toggle button.
            EXPECT_TRUE(accessible(tabs.tabButton(i))->state().selectable);
            EXPECT_FALSE(accessible(tabs.tabButton(i))->state().checkable);
        }
    }
}

// A provisioned folder with a registered user "ivanov" / "secret1" whose control answers are
// known, as in the authentication cycle.
class ShellKeys : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.messages.errors.empty());
        // The records are set in the shell's own journal object and then saved to its file, so
        // that memory and disk agree before the window is shown.
        varnel::Journal& j = rig.form->shell().state().XMLDocument1;
        j.setLogin(0, "ivanov");
        j.setPassword(0, "secret1");
        j.setRegistered(0, runtime::dateTimeToStr(rig.clock.value));
        j.setPasswordExpiry(0, runtime::dateTimeToStr(rig.clock.value + 8));
        // User and question slots count from 0, but the stored question number counts from 1: "1"
        // is the question the tests compare with kQuestions[0]. The answer below belongs to the
        // same slot.
        j.setQuestionNumber(0, 0, "1");
        j.setAnswer(0, 0, "Сидорова");
        j.save(rig.dir / varnel::files::Journal);
        ASSERT_TRUE(rig.show());
    }

    void typeLogin(const QString& login, const QString& password)
    {
        // The cases share one window, so whatever an earlier login left in the fields is cleared
        // before typing.
        w().Edit_login->clear();
        w().MaskEdit_password->clear();
        WindowRig::typeInto(w().Edit_login, login);
        WindowRig::typeInto(w().MaskEdit_password, password);
    }

    // The buttons that Tab reaches from the focused control, once round.
    static std::set<QWidget*> tabbedButtons()
    {
        std::set<QWidget*> reached;
        // A control must hold the focus before the call, since the walk starts there. If the start
        // is itself a button, it is counted only when the walk comes back to it.
        QWidget* const start = QApplication::focusWidget();
        // The limit of 40 ends the walk if the focus never returns to its start, for example when
        // the starting control is not in the tab chain.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (qobject_cast<QPushButton*>(now))
                reached.insert(now);
            if (now == start)
                break;
        }
        return reached;
    }

    varnel::TForm1& w() { return *rig.form; }
    WindowRig rig;
};

TEST_F(ShellKeys, EnterInThePasswordFieldLogsInAndInTheAnswerFieldSendsTheAnswer)
{
    const struct {
        const char* login;
        const char* password;
        Qt::Key key;
        bool toQuestion; // the authentication pane is asked
    } cases[] = {
        {"ivanov", "secret1", Qt::Key_Return, true},
        {"ivanov", "secret1", Qt::Key_Enter, true},
        {"ivanov", "wrong", Qt::Key_Return, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + (c.key == Qt::Key_Enter ? " keypad" : ""));
        // The wrong password case compares the whole list of messages, so boxes from earlier cases
        // must be gone.
        rig.messages.messages.clear();
        rig.random.push(1); // control question 1
        typeLogin(QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        QTest::keyClick(w().MaskEdit_password, c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
        EXPECT_EQ(w().GroupBox_au->isVisible(), c.toQuestion);
        EXPECT_EQ(w().GroupBox_log->isVisible(), !c.toQuestion);
        if (!c.toQuestion) {
            EXPECT_EQ(rig.messages.messages,
                      std::vector<std::string>{"Логин или пароль введены неверно."});
            // A refused login leaves the login pane up, so there is nothing to answer and no way
            // back to take.
            continue;
        }
        // The reader reads the question with the answer field.
        EXPECT_EQ(nameOf(w().Edit_AuA).toStdString(), testing_support::kQuestions[0]);
        EXPECT_EQ(nameOf(w().Label_auQ).toStdString(), testing_support::kQuestions[0]);

        WindowRig::typeInto(w().Edit_AuA, QStringLiteral("Сидорова"));
        QTest::keyClick(w().Edit_AuA, c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(w().GroupBox_au->isVisible()) << "the answer was sent";
        EXPECT_TRUE(w().Button_log->isVisible()) << "and it was right";
        // Back to the login pane for the next case.
        QTest::mouseClick(w().Button_log, Qt::LeftButton);
        // The next case types into the login pane, so the test stops here if that pane has not
        // come back.
        ASSERT_TRUE(w().GroupBox_log->isVisible());
    }
}

TEST_F(ShellKeys, EveryButtonOfWhatIsShownIsReachedByTab)
{
    w().Edit_login->setFocus();
    EXPECT_EQ(tabbedButtons(),
              (std::set<QWidget*>{w().Button_ok, w().Button_clear, w().Button_exit}));

    rig.random.push(1);
    typeLogin("ivanov", "secret1");
    QTest::keyClick(w().MaskEdit_password, Qt::Key_Return);
    ASSERT_TRUE(w().GroupBox_au->isVisible());
    // The walk must start inside the authentication pane. The send button is then the only one Tab
    // may reach, which also shows that the hidden login buttons are out of the chain.
    w().Edit_AuA->setFocus();
    EXPECT_EQ(tabbedButtons(), std::set<QWidget*>{w().Button_AuOk});
    WindowRig::typeInto(w().Edit_AuA, QStringLiteral("Сидорова"));
    QTest::keyClick(w().Edit_AuA, Qt::Key_Return);
    ASSERT_TRUE(w().Button_log->isVisible());
    QTest::mouseClick(w().Button_log, Qt::LeftButton);

    // The administrator goes straight to the tabs without a control question, so no random number
    // is queued for this login.
    typeLogin("Admin", testing_support::kAdminPassword);
    QTest::keyClick(w().MaskEdit_password, Qt::Key_Return);
    ASSERT_TRUE(w().TabControl1->isVisible());
    // A user registered from the keyboard alone: a tab picked with the arrows, the fields typed,
    // the button pressed with Space; the control questions come up.
    w().TabControl1->setFocus();
    // Two presses are expected to end on index 1, so the first one only selects tab 0. Slot 0
    // already belongs to ivanov, which makes the second tab the free one.
    QTest::keyClick(w().TabControl1, Qt::Key_Right);
    QTest::keyClick(w().TabControl1, Qt::Key_Right);
    ASSERT_EQ(w().tabIndex(), 1);
    WindowRig::typeInto(w().Edit_name, QStringLiteral("petrov"));
    // Six characters, one more than the minimum of 5 that the field's caption states.
    WindowRig::typeInto(w().MaskEdit_pas, QStringLiteral("pass12"));
    w().Button_change->setFocus();
    QTest::keyClick(w().Button_change, Qt::Key_Space);
    ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
    ASSERT_TRUE(w().GroupBox_q->isVisible());
    // The questions open beside the admin pane instead of replacing it, so the buttons of both
    // must be in one tab chain.
    EXPECT_EQ(tabbedButtons(),
              (std::set<QWidget*>{w().Button_change, w().Button_close, w().Button_warnLog,
                                  w().Button_q, w().Button_log}));
    // The control questions are read with their answer fields.
    const struct {
        QLabel* question;
        QLineEdit* answer;
    } questions[] = {
        {w().Label_q1, w().Edit_q1}, {w().Label_q2, w().Edit_q2}, {w().Label_q3, w().Edit_q3}};
    for (const auto& q : questions) {
        SCOPED_TRACE(q.question->objectName().toStdString());
        // Guards the two checks below: a caption still equal to its object name would mean that no
        // question text had been filled in.
        EXPECT_NE(q.question->text(), q.question->objectName());
        EXPECT_EQ(nameOf(q.answer), q.question->text());
        EXPECT_EQ(nameOf(q.question), q.question->text());
    }
    // The same search as on the fresh window, repeated now that the question captions hold real
    // text and the names have been changed at run time.
    expectNoObjectNames(w());
}

} // namespace
