// SPDX-License-Identifier: GPL-3.0-or-later
// The encryptor's windows from the keyboard alone and through a screen reader: the key dialog
// opened without the mouse, Enter and Escape in it, and the names and roles of every control.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "TessikQtEnvironment.h"
#include "encryptor/Encryptor.h"
#include "encryptor/WindowTexts.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"

namespace {

class KeyboardAndReader : public testing::Test {
protected:
    KeyboardAndReader()
    {
        Form1 = std::make_unique<tessik::TForm1>(program, messages, tessik::kDeliveredDefaultKey);
        Form2 = std::make_unique<tessik::TForm2>(program, messages);
        Form1->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1.get()));
    }
    ~KeyboardAndReader() override
    {
        Form1.reset();
        Form2.reset();
    }

    // Opens the key dialog with the shortcut and types a text into its field.
    void openAndType(const QString& typed)
    {
        QTest::keyClick(Form1.get(), Qt::Key_K, Qt::ControlModifier);
        // A failed ASSERT leaves only this helper, not the test that called it; the caller's own
        // checks still run afterwards.
        ASSERT_TRUE(Form2->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2.get()));
        Form2->Edit1->setFocus();
        // The dialog opens with the current key in the field. Selecting all of it makes insert()
        // replace that key; otherwise the typed text would be joined to it.
        Form2->Edit1->selectAll();
        Form2->Edit1->insert(typed);
    }

    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor program{ui, fakes.services(messages)};
    std::unique_ptr<tessik::TForm1> Form1;
    std::unique_ptr<tessik::TForm2> Form2;
};

TEST_F(KeyboardAndReader, TheKeyDialogOpensFromTheKeyboardWithTheCurrentKey)
{
    // Qt's key code for a letter is the Unicode value of its capital, so the Cyrillic mnemonic is
    // made by casting that value to Qt::Key.
    const struct {
        const char* what;
        QKeyCombination keys;
    } openings[] = {
        {"shortcut", Qt::ControlModifier | Qt::Key_K},
        {"mnemonic", Qt::AltModifier | Qt::Key(QChar(u'И').unicode())},
    };
    for (const auto& o : openings) {
        SCOPED_TRACE(o.what);
        // 42 differs from the delivered default, so finding it in the field proves that the dialog
        // reads the key on opening and not once at construction.
        program.CurrentKey = 42;
        // Without this the second opening would find the dialog still visible from the first and
        // pass whatever its keys did.
        Form2->hide();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1.get()));
        // With no text: QTest's own table of key texts knows only Latin keys.
        QTest::sendKeyEvent(QTest::Click, Form1->Button2, o.keys.key(), QString(),
                            o.keys.keyboardModifiers());
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("42"));
    }
    // The tool tip tells both; the caption stays, and the key's button comes after the three
    // others in the tab order.
    EXPECT_EQ(Form1->Label1->toolTip(), QStringLiteral("Изменить ключ (Ctrl+K или Alt+И)"));
    EXPECT_EQ(Form1->Label1->text(), QStringLiteral("Изменить ключ"));
    EXPECT_TRUE(Form1->Label1->focusPolicy() & Qt::TabFocus);
    Form2->hide();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1.get()));
    Form1->Button1->setFocus();
    // Starting on Button1, four Tabs must visit these in turn. The last one wraps round to the
    // start, which shows that the window has no further stop in its tab order.
    const QWidget* order[] = {Form1->Button2, Form1->Button_Exit, Form1->Label1, Form1->Button1};
    for (const QWidget* next : order) {
        // Each Tab goes to whichever widget has the focus now, so one wrong stop also shifts the
        // checks that follow it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    EXPECT_TRUE(messages.errors.empty());
}

TEST_F(KeyboardAndReader, TheKeyButtonIsPressedByTheKeyboardAndByAScreenReader)
{
    // Space and Enter are separate cases because a Qt push button by default takes Space on its
    // own, but takes Enter only when it is a default or auto-default button.
    const struct {
        const char* what;
        std::function<void()> press;
    } ways[] = {
        {"Space on the focused button",
         [this] {
             Form1->Label1->setFocus();
             // Inside a lambda a failed ASSERT ends only the lambda. The loop below still checks
             // the dialog, which then fails too, under the same trace.
             ASSERT_EQ(QApplication::focusWidget(), Form1->Label1);
             QTest::keyClick(Form1->Label1, Qt::Key_Space);
         }},
        {"Tab to it and Enter",
         [this] {
             Form1->Button_Exit->setFocus();
             QTest::keyClick(Form1->Button_Exit, Qt::Key_Tab);
             ASSERT_EQ(QApplication::focusWidget(), Form1->Label1);
             QTest::keyClick(Form1->Label1, Qt::Key_Return);
         }},
        {"the reader's press action",
         [this] {
             // Qt keeps the interface in its own cache and owns it, so it is used here and never
             // deleted.
             QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(Form1->Label1);
             ASSERT_NE(iface, nullptr);
             QAccessibleActionInterface* actions = iface->actionInterface();
             ASSERT_NE(actions, nullptr);
             // Checking that the action is offered makes a missing one fail here, and not as an
             // unexplained timeout below.
             ASSERT_TRUE(
                 actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
             actions->doAction(QAccessibleActionInterface::pressAction());
             // The toolkit shows the press before it clicks: the click comes as an event.
             EXPECT_TRUE(QTest::qWaitFor([this] { return Form2->isVisible(); }));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        program.CurrentKey = 42;
        Form2->hide();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1.get()));
        way.press();
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("42"));
    }
    EXPECT_TRUE(messages.errors.empty());
}

TEST_F(KeyboardAndReader, EachOpeningOfTheKeyDialogStartsInTheKeyField)
{
    // The casts give the braced list a single element type, without which the range-for could not
    // deduce it.
    for (QWidget* elsewhere :
         {static_cast<QWidget*>(Form2->Button1), static_cast<QWidget*>(Form2->Button_generate)}) {
        QTest::keyClick(Form1.get(), Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2.get()));
        EXPECT_EQ(QApplication::focusWidget(), Form2->Edit1);
        // The whole key is selected: typing replaces it.
        EXPECT_EQ(Form2->Edit1->selectedText(), Form2->Edit1->text());
        // Qt remembers the focused child of a hidden window. The first round leaves the focus on
        // Button1, so the second round shows that opening moves it back to the field.
        elsewhere->setFocus();
        QTest::keyClick(elsewhere, Qt::Key_Escape);
        ASSERT_FALSE(Form2->isVisible());
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1.get()));
    }
}

TEST_F(KeyboardAndReader, EnterAppliesTheKeyAsOkDoesAndEscapeClosesItWithTheKeyUnchanged)
{
    enum class Focus { Field, Ok, Generate };
    // Each row gives the text, the widget that gets the key press, and the state expected
    // afterwards. "$FF" with keypad Enter must give 15 * 16 + 15 = 255; keypad Enter has its own
    // key code, apart from Return. "12x" must leave the dialog open with the key unchanged, and
    // its error shows '…' in place of what was typed.
    const struct {
        const char* what;
        QString typed;
        Focus focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::int64_t key_after;
        bool open_after;
        std::vector<std::string> errors;
    } cases[] = {
        {"Enter in the field",
         QStringLiteral("42"),
         Focus::Field,
         Qt::Key_Return,
         Qt::NoModifier,
         42,
         false,
         {}},
        {"keypad Enter",
         QStringLiteral("$FF"),
         Focus::Field,
         Qt::Key_Enter,
         Qt::KeypadModifier,
         255,
         false,
         {}},
        {"Enter on Ok",
         QStringLiteral("-7"),
         Focus::Ok,
         Qt::Key_Return,
         Qt::NoModifier,
         -7,
         false,
         {}},
        {"Enter with a bad text",
         QStringLiteral("12x"),
         Focus::Field,
         Qt::Key_Return,
         Qt::NoModifier,
         tessik::kDeliveredDefaultKey,
         true,
         {"'…' is not a valid integer value."}},
        {"Escape in the field",
         QStringLiteral("42"),
         Focus::Field,
         Qt::Key_Escape,
         Qt::NoModifier,
         tessik::kDeliveredDefaultKey,
         false,
         {}},
        {"Escape on a button",
         QStringLiteral("42"),
         Focus::Generate,
         Qt::Key_Escape,
         Qt::NoModifier,
         tessik::kDeliveredDefaultKey,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key is set back for each case, so "unchanged" can be tested as equal to the default
        // even after a case that applied 42 or -7.
        program.CurrentKey = tessik::kDeliveredDefaultKey;
        // The recorder gathers errors across cases. The one from "12x" would otherwise still be
        // there when the Escape cases expect none.
        messages.errors.clear();
        Form2->hide();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1.get()));
        openAndType(c.typed);
        // The casts bring the different widget classes to one type, which the conditional operator
        // needs.
        QWidget* target = c.focus == Focus::Field ? static_cast<QWidget*>(Form2->Edit1)
                          : c.focus == Focus::Ok  ? static_cast<QWidget*>(Form2->Button1)
                                                  : static_cast<QWidget*>(Form2->Button_generate);
        target->setFocus();
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(program.CurrentKey, c.key_after);
        EXPECT_EQ(Form2->isVisible(), c.open_after);
        EXPECT_EQ(messages.errors, c.errors);
    }
}

// Ok is the dialog's default button, so Enter on another button could set it off. That would make
// 42 the key and hide the dialog; instead the two typed characters give way to fifteen generated
// ones and the key stays.
TEST_F(KeyboardAndReader, EnterOnTheGenerateButtonGeneratesAndKeepsTheKey)
{
    openAndType(QStringLiteral("42"));
    Form2->Button_generate->setFocus();
    QTest::keyClick(Form2->Button_generate, Qt::Key_Return);
    EXPECT_EQ(Form2->Edit1->text().size(), 15);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(program.CurrentKey, tessik::kDeliveredDefaultKey);
}

// Walks the tree depth first, each parent before its children, and appends to what the list
// already holds. The root must not be null, since it is used without a check; null children are
// skipped. The pointers stay Qt's property.
void collect(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& all)
{
    all.push_back(root);
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i))
            collect(child, all);
}

TEST_F(KeyboardAndReader, EveryControlHasItsNameAndRoleAndNoObjectNameIsRead)
{
    Form2->show();
    using R = QAccessible::Role;
    // The expected names are UTF-8 literals, so the accessible text is turned into a std::string
    // before the comparison.
    const struct {
        QWidget* control;
        const char* name;
        QAccessible::Role role;
    } table[] = {
        {Form1.get(), "Шифрование", R::Client},
        {Form1->Label1, "Изменить ключ", R::Button},
        {Form1->Button1, "Закодировать", R::Button},
        {Form1->Button2, "Раскодировать", R::Button},
        {Form1->Button_Exit, "Выход", R::Button},
        {Form2.get(), "Изменить ключ", R::Client},
        {Form2->Edit1, "Ключ", R::EditableText},
        {Form2->Button1, "Ok", R::Button},
        {Form2->Button_generate, "Сгенерировать ключ", R::Button},
        {Form1->Label_key, tessik::kPublicKeyNotice, R::StaticText},
        {Form2->CheckBox_default, "Сохранить как ключ по умолчанию", R::CheckBox},
        {Form2->Label_note, tessik::kWriteKeyDownNotice, R::StaticText},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.control->objectName().toStdString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row.control);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), row.name);
        EXPECT_EQ(iface->role(), row.role);
    }
    // Qt gives the tool tip as the description when a widget has no accessible description of its
    // own, and this is how the reader learns the key combinations.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form1->Label1)->text(QAccessible::Description),
              Form1->Label1->toolTip());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(Form2->Button1)->state().defaultButton);
    // The title bar keeps this text while the table above expects another name for the same
    // window: the title and the accessible name are set apart.
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("Form2"));

    for (QWidget* window :
         {static_cast<QWidget*>(Form1.get()), static_cast<QWidget*>(Form2.get())}) {
        std::set<QString> objectNames{window->objectName()};
        // findChildren searches all levels. Unnamed objects are left out because an empty string
        // in the set would match every control that has no description.
        for (const QObject* object : window->findChildren<QObject*>())
            if (!object->objectName().isEmpty())
                objectNames.insert(object->objectName());
        std::vector<QAccessibleInterface*> all;
        collect(QAccessible::queryAccessibleInterface(window), all);
        // Keeps the loop below from passing on a tree that holds little more than the window
        // itself.
        EXPECT_GE(all.size(), 4u);
        for (QAccessibleInterface* iface : all)
            for (QAccessible::Text text : {QAccessible::Name, QAccessible::Description})
                EXPECT_FALSE(objectNames.contains(iface->text(text)))
                    << "an object's name in the tree: " << iface->text(text).toStdString();
    }
}

} // namespace
