// SPDX-License-Identifier: GPL-3.0-or-later
// The shell window's one-line fields: a pasted line end is dropped, a pasted or committed text
// with a line break or a control character inside is refused with a message, in every field.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeySequence>

#include "ShellWindowRig.h"
#include "runtime/OneLine.h"
#include "shell/window/MaskEdit.h"

using testing_support::WindowRig;
using varnel::Field;
using varnel::Pane;

namespace {

// Drives every one-line field of a shown window through the two routes by which foreign text
// arrives: the clipboard with the paste shortcut, and an input method's commit event. `insert`
// hides the difference, so one table of cases serves both routes. The first test compares each
// field's text and the recorded messages after every insertion; the second carries pasted values
// through login, registration and the question pane into the journal.
enum class Way { Paste, InputMethod };

// Puts `text` into the field at its cursor, as a paste from the keyboard or as an input method's
// committed text.
void insert(QLineEdit* field, Way way, const QString& text)
{
    field->setFocus(Qt::OtherFocusReason);
    // The clipboard is shared by the process and keeps the text afterwards, so a paste case must
    // set it anew each time.
    if (way == Way::Paste) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(field, QKeySequence::Paste);
    } else {
        // With no preedit text in the event, the commit string is all that reaches the field.
        // `sendEvent` delivers at once and does not take ownership, so the event can live on the
        // stack.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    WindowRig::settle();
}

TEST(ShellWindowOneLine, EveryFieldDropsAPastedLineEndAndRefusesALineBreakInside)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    // The fields under test are spread over these panes and the login pane, so the panes are
    // opened together to let one loop visit them.
    for (Pane pane : {Pane::Admin, Pane::Questions, Pane::Auth})
        w.setPaneShown(pane, true);
    ASSERT_TRUE(rig.show());

    const std::string refusal(runtime::kOneLineRefusal);
    // With "abcd" the cursor stands after "ab", so "XY\r\n" gives "abXYcd": CR LF counts as one
    // line end. "x\n\n" loses only its last line end, still holds a break, and is refused whole,
    // which leaves `before` untouched.
    const struct {
        const char* what;
        Way way;
        const char* before; // the field's text, the cursor after its second character
        const char* inserted;
        const char* after;
        bool refused;
    } cases[] = {
        {"a line end copied with the text", Way::Paste, "", "Москва\n", "Москва", false},
        {"CR LF, into the middle", Way::Paste, "abcd", "XY\r\n", "abXYcd", false},
        {"committed by an input method", Way::InputMethod, "", "ответ\n", "ответ", false},
        {"two lines", Way::Paste, "abcd", "две\nстроки", "abcd", true},
        {"a tab", Way::Paste, "", "a\tb", "", true},
        {"two line ends", Way::InputMethod, "ab", "x\n\n", "ab", true},
        {"an escape sequence", Way::Paste, "", "\x1B[2J", "", true},
    };
    QLineEdit* const fields[] = {w.Edit_login,   w.MaskEdit_password, w.Edit_AuA, w.Edit_name,
                                 w.MaskEdit_pas, w.Edit_q1,           w.Edit_q2,  w.Edit_q3};
    for (QLineEdit* field : fields) {
        for (const auto& c : cases) {
            SCOPED_TRACE(field->objectName().toStdString() + ": " + c.what);
            // One window serves all 56 insertions (eight fields, seven cases), so an earlier
            // refusal must not be counted again.
            rig.messages.messages.clear();
            field->setText(QString::fromUtf8(c.before));
            // Clamped because an empty `before` has no second character: the cursor then goes to
            // 0.
            field->setCursorPosition(std::min<int>(2, static_cast<int>(field->text().size())));
            insert(field, c.way, QString::fromUtf8(c.inserted));
            EXPECT_EQ(field->text(), QString::fromUtf8(c.after));
            EXPECT_EQ(rig.messages.messages,
                      c.refused ? std::vector<std::string>{refusal} : std::vector<std::string>{});
        }
    }
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST(ShellWindowOneLine, AnAnswerPastedWithItsLineEndIsStoredWithoutIt)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    w.Edit_login->clear();
    WindowRig::typeInto(w.Edit_login, "Admin");
    WindowRig::typeInto(w.MaskEdit_password, testing_support::kAdminPassword);
    QTest::mouseClick(w.Button_ok, Qt::LeftButton);
    // The slot fields take input only once a tab is picked, so this click has to come before the
    // name and password.
    QTest::mouseClick(w.TabControl1->tabButton(0), Qt::LeftButton);
    w.Edit_name->setText(QStringLiteral("ivanov"));
    insert(w.MaskEdit_pas, Way::Paste, QStringLiteral("secret1\n"));
    QTest::mouseClick(w.Button_change, Qt::LeftButton);
    // The answers go into the pane that the button opens; without it the rest of the test means
    // nothing.
    ASSERT_TRUE(w.GroupBox_q->isVisible());
    for (QLineEdit* answer : {w.Edit_q1, w.Edit_q2, w.Edit_q3})
        insert(answer, Way::Paste, QStringLiteral("Москва\r\n"));
    QTest::mouseClick(w.Button_q, Qt::LeftButton);

    // `front()` is evaluated only when the check fails, that is, when the list has an element.
    ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
    const varnel::Journal& journal = w.shell().state().XMLDocument1;
    EXPECT_EQ(journal.password(0), "secret1");
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(journal.answer(0, q), "Москва");
}

} // namespace
