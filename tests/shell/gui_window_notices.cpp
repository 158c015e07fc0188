// SPDX-License-Identifier: GPL-3.0-or-later
// The real shell window on the offscreen platform: a first failure says that the next one annuls,
// a password that ends soon is named below the question, the working pane says what is open and
// where, and the administrator reads the warnings log from the administration page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "ShellWindowRig.h"
#include "runtime/qt/Text.h"
#include "shell/ServiceFiles.h"
#include "shell/window/TabControl.h"
#include "shell/window/WarningsLogDialog.h"

namespace {

using testing_support::WindowRig;

// Plays whole log-in stories on the shown window and checks the notices that go with them: the
// warning after a first wrong answer, the end of the password, the working pane and the warnings
// log. Tests that log in as ivanov call registerIvanov() first, then logInIvanov(), which must end
// at the question, and then answer(). Panes open and close along the way, so each label is read
// while its own pane is the current one.
void click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

class NoticesWindow : public ::testing::Test {
protected:
    // SetUp() returns void, so a window that fails to show can stop the test here with a fatal
    // assertion.
    void SetUp() override { ASSERT_TRUE(rig.show()); }

    varnel::TForm1& form() { return *rig.form; }
    void logIn(const QString& login, const QString& password) { rig.logIn(login, password); }
    // ivanov logs in and is asked control question 1, whose answer is "Сидорова".
    void logInIvanov()
    {
        // Queued before the login, because the question is chosen on the way to the pane checked
        // below.
        rig.random.push(1);
        logIn(QStringLiteral("ivanov"), QStringLiteral("secret1"));
        // A fatal assertion leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(form().GroupBox_au->isVisible());
    }
    // Needs the question pane open, as logInIvanov() leaves it.
    void answer(const QString& text)
    {
        WindowRig::typeInto(form().Edit_AuA, text);
        click(form().Button_AuOk);
    }
    // The whole text fits its label, and the label lies inside the window.
    static void expectWhollyShown(const QLabel* label)
    {
        EXPECT_TRUE(label->isVisible()) << label->objectName().toStdString();
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
        // The label's position is relative to its parent, so it is mapped to the window before
        // being compared with the window's rectangle.
        const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(label->window()->rect().contains(inWindow))
            << label->objectName().toStdString();
    }

    WindowRig rig;
};

// Two wrong answers in a row. The first brings back the login pane with the reason and a warning
// and no message box; the second annuls the login, empties the warning and shows one box.
TEST_F(NoticesWindow, AFirstFailureSaysTheNextAnnulsAndTheAnnulmentSaysWhoHelps)
{
    rig.registerIvanov();
    logInIvanov();
    answer(QStringLiteral("не то"));
    ASSERT_TRUE(form().GroupBox_log->isVisible());
    EXPECT_EQ(form().Label_reason->text(),
              QStringLiteral("Ответ на вопрос неверен. Войдите снова."));
    EXPECT_EQ(form().Label_lastChance->text(),
              QStringLiteral("Ещё одна ошибка до перезапуска оболочки аннулирует вход."));
    expectWhollyShown(form().Label_lastChance);
    // Below the pane, not over any of its controls.
    EXPECT_GE(form().Label_lastChance->y(), form().GroupBox_log->geometry().bottom());
    EXPECT_TRUE(rig.messages.messages.empty()) << "no box before the annulment";

    // After a single failure the login still works, so the question can be reached a second time.
    logInIvanov();
    EXPECT_FALSE(form().Label_lastChance->isVisible()) << "goes with the login pane";
    answer(QStringLiteral("снова не то"));
    EXPECT_EQ(form().Label_reason->text(),
              QStringLiteral("Ответ на вопрос неверен. Логин аннулирован."));
    EXPECT_EQ(form().Label_lastChance->text(), QString());
    // One entry, not two: both sentences come in the same box, parted by a line break.
    EXPECT_EQ(rig.messages.messages,
              std::vector<std::string>{
                  "Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору"});
}

TEST_F(NoticesWindow, ANearPasswordEndIsNamedBelowTheQuestionAndInTheWorkingPane)
{
    // The flags stand for the folders in order, so "1" in the first and third places opens A and
    // C, as the tooltip below must say. With 1.25 the password ends on 22.12.2026, near enough to
    // be named beside the question.
    rig.registerIvanov({"1", "0", "1", "0", "0"}, 1.25);
    logInIvanov();
    EXPECT_EQ(form().Label_auExpiry->text(), QStringLiteral("Пароль действует до 22.12.2026"));
    expectWhollyShown(form().Label_auExpiry);
    EXPECT_GE(form().Label_auExpiry->y(), form().GroupBox_au->geometry().bottom());
    EXPECT_TRUE(rig.messages.messages.empty()) << "never a box inside the two minutes";

    answer(QStringLiteral("Сидорова"));
    ASSERT_TRUE(form().Button_log->isVisible());
    EXPECT_FALSE(form().Label_auExpiry->isVisible());
    ASSERT_TRUE(form().GroupBox_work->isVisible());
    // The tooltip is expected to give the full path in normal form, so the rig's folder is brought
    // to the same form before comparing.
    const std::string where = std::filesystem::absolute(rig.dir.path()).lexically_normal().string();
    EXPECT_EQ(runtime::toUtf8(form().Label_workFolders->toolTip()),
              "Открыты папки A, C в " + where);
    EXPECT_EQ(form().Label_workNext->text(), QStringLiteral("Следующий вопрос около 12:05"));
    EXPECT_EQ(form().Label_workExpiry->text(), QStringLiteral("Пароль действует до 22.12.2026"));
    for (const QLabel* line :
         {form().Label_workFolders, form().Label_workNext, form().Label_workExpiry})
        expectWhollyShown(line);
    // The working pane lies clear of the button.
    EXPECT_FALSE(form().GroupBox_work->geometry().intersects(form().Button_log->geometry()));

    // The button keeps its caption and says what it does.
    EXPECT_EQ(form().Button_log->text(), QStringLiteral("Окно регистрации"));
    // The caption does not tell that the button ends the work and hides the folders, so the
    // tooltip must, and the accessible description repeats it for screen readers.
    EXPECT_EQ(form().Button_log->toolTip(), QStringLiteral("Завершить работу и скрыть папки"));
    EXPECT_EQ(form().Button_log->accessibleDescription(),
              QStringLiteral("Завершить работу и скрыть папки"));
    click(form().Button_log);
    EXPECT_FALSE(form().GroupBox_work->isVisible());
    EXPECT_TRUE(form().GroupBox_log->isVisible());
}

// The counterpart of the test above: with the default registration the password ends on
// 29.12.2026, so the question shows no notice, yet the working pane still gives the date.
TEST_F(NoticesWindow, AFarPasswordEndIsNotNamedWithTheQuestion)
{
    rig.registerIvanov();
    logInIvanov();
    EXPECT_EQ(form().Label_auExpiry->text(), QString());
    answer(QStringLiteral("Сидорова"));
    EXPECT_EQ(form().Label_workExpiry->text(), QStringLiteral("Пароль действует до 29.12.2026"));
}

TEST_F(NoticesWindow, TheAdministratorReadsTheLiveLogAndChoosesALogin)
{
    rig.registerIvanov();
    // An unknown login comes first, so its warning is the first line of the log, which the filter
    // check further down relies on.
    logIn(QStringLiteral("nobody"), QStringLiteral("wrong-1"));
    logInIvanov();
    // The wrong answer adds lines for ivanov and brings back the login pane, where the
    // administrator then logs in.
    answer(QStringLiteral("не то"));
    logIn(QStringLiteral("Admin"), QString::fromUtf8(testing_support::kAdminPassword));
    ASSERT_TRUE(form().TabControl1->isVisible());
    ASSERT_TRUE(form().Button_warnLog->isVisible());
    EXPECT_EQ(form().Button_warnLog->text(), QStringLiteral("Журнал предупреждений"));
    // A button narrower than its size hint would cut off its caption.
    EXPECT_GE(form().Button_warnLog->width(), form().Button_warnLog->sizeHint().width());
    // Clear of every other control the administrator sees, "Окно регистрации" over the page
    // included.
    const QRect logButton(form().Button_warnLog->mapTo(&form(), QPoint(0, 0)),
                          form().Button_warnLog->size());
    EXPECT_TRUE(form().rect().contains(logButton));
    // The list type is spelled out because the pointers are of different widget classes and no
    // common type would be deduced.
    for (const QWidget* other : std::initializer_list<const QWidget*>{
             form().Button_log, form().Button_close, form().Button_change, form().Edit_date,
             form().CheckBox_e, form().GroupBox_q}) {
        const QRect at(other->mapTo(&form(), QPoint(0, 0)), other->size());
        EXPECT_FALSE(logButton.intersects(at)) << other->objectName().toStdString();
    }
    // Rectangles alone do not show which widget is on top; this asks Qt what a click at the
    // button's centre would hit.
    EXPECT_EQ(QApplication::widgetAt(form().mapToGlobal(logButton.center())),
              form().Button_warnLog);
    // Remembered so that the check after opening the log can tell whether merely reading it
    // created or removed this file.
    const auto before = std::filesystem::exists(rig.dir / varnel::files::WarnSealed);

    click(form().Button_warnLog);
    ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
    varnel::WarningsLogDialog* view = form().warningsLogView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Журнал предупреждений"));
    EXPECT_TRUE(view->Memo_log->isReadOnly());
    const std::vector<std::string> lines =
        testing_support::crlfLines(testing_support::readFile(rig.dir / varnel::files::Warn));
    ASSERT_GE(lines.size(), 4u);
    QStringList all;
    for (const std::string& line : lines)
        all.push_back(runtime::fromUtf8(line));
    // The file parts its lines with CR LF and the view with a plain line feed, so the lines are
    // split and joined again before comparing.
    EXPECT_EQ(view->shownText(), all.join(QLatin1Char('\n')));
    EXPECT_EQ(std::filesystem::exists(rig.dir / varnel::files::WarnSealed), before);

    // The logins the lines name, and all of them: choosing one shows its lines alone.
    QStringList choices;
    for (int i = 0; i < view->ComboBox_login->count(); ++i)
        choices.push_back(view->ComboBox_login->itemText(i));
    // The order fixes the indexes used below: 0 shows all lines, 1 is ivanov, 2 is nobody. Admin
    // has logged in too but is not offered.
    EXPECT_EQ(choices, (QStringList{QStringLiteral("Все строки"), QStringLiteral("ivanov"),
                                    QStringLiteral("nobody")}));
    view->ComboBox_login->setCurrentIndex(2);
    EXPECT_EQ(view->shownText(), all.front());
    EXPECT_EQ(view->Label_count->text(),
              QStringLiteral("Строк: 1 из %1").arg(static_cast<qsizetype>(lines.size())));
    view->ComboBox_login->setCurrentIndex(1);
    // The spaces around the name make sure that the whole word is found, not a part of a longer
    // one.
    for (const QString& shown : view->shownText().split(QLatin1Char('\n')))
        EXPECT_TRUE(shown.contains(QStringLiteral(" ivanov "))) << shown.toStdString();

    // Asked again, the view reads the file anew and keeps the login chosen.
    click(view->Button_refresh);
    // The same object as before: refreshing fills the open view anew instead of replacing it.
    EXPECT_EQ(form().warningsLogView(), view);
    EXPECT_EQ(view->ComboBox_login->currentText(), QStringLiteral("ivanov"));

    click(view->Button_closeLog);
    // Objects given to deleteLater() are destroyed only when their deferred event is handled, and
    // no event loop is running here to do it, so the event is sent by hand before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form().warningsLogView(), nullptr);

    // Nobody leaves the page with the log still on the screen.
    click(form().Button_warnLog);
    ASSERT_NE(form().warningsLogView(), nullptr);
    // The handler is called directly instead of clicking the button, so the test does not depend
    // on the mouse reaching the window behind the open log.
    form().handle(&varnel::Shell::Button_logClick);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form().warningsLogView(), nullptr);
    EXPECT_TRUE(form().GroupBox_log->isVisible());
    EXPECT_TRUE(rig.messages.errors.empty());
}

} // namespace
