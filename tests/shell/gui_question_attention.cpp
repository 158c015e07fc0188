// SPDX-License-Identifier: GPL-3.0-or-later
// The real shell window on the offscreen platform: the periodic question comes forward over
// another window with the answer field focused and its countdown running on the question timer's
// clock, a failed answer says why in the login pane and leaves "Логин" selected for typing over,
// and the administrator is asked before leaving control questions unanswered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ShellWindowRig.h"
#include "runtime/DateTime.h"
#include "runtime/FolderAttributes.h"
#include "shell/Journal.h"
#include "shell/ServiceFiles.h"
#include "shell/window/TabControl.h"

namespace {

using testing_support::BoxAnswerer;
using testing_support::WindowRig;

// Sends a real press and release to the middle of the control, so focus changes and event filters
// take part as they do for a person.
void click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

class QuestionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.messages.errors.empty());
        form().Timer1.setClock([this] { return m_now; });
        ASSERT_TRUE(rig.show());
        rig.registerIvanov();
    }

    varnel::TForm1& form() { return *rig.form; }
    void logIn(const QString& login, const QString& password) { rig.logIn(login, password); }
    // In the working state: logged in with control question 1, answered right.
    void startWorking()
    {
        rig.random.push(1);
        logIn(QStringLiteral("ivanov"), QStringLiteral("secret1"));
        ASSERT_TRUE(form().GroupBox_au->isVisible());
        WindowRig::typeInto(form().Edit_AuA, QStringLiteral("Сидорова"));
        click(form().Button_AuOk);
        ASSERT_TRUE(form().Button_log->isVisible());
    }
    // The pause runs out: control question 2.
    void askAgain()
    {
        rig.random.push(2);
        form().Timer1.timeout();
        ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
        ASSERT_TRUE(form().GroupBox_au->isVisible());
    }
    QString timeLeft() { return form().Label_timeLeft->text(); }

    WindowRig rig;
    // Milliseconds, as the countdown steps below show: 1000 of them take one second off the
    // display.
    std::int64_t m_now = 0;
};

TEST_F(QuestionWindow, TheQuestionComesForwardOverAnotherWindowWithTheAnswerFieldFocused)
{
    startWorking();
    // The user works in another program's window.
    QWidget other;
    other.setWindowTitle(QStringLiteral("editor"));
    other.resize(800, 600);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(form().isActiveWindow());

    askAgain();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form()));
    EXPECT_EQ(QApplication::focusWidget(), form().Edit_AuA);
    EXPECT_TRUE(form().Label_auQ->isVisible());
    EXPECT_EQ(form().Label_auQ->text().toStdString(), testing_support::kQuestions[1]);
    // Typing goes straight into the answer.
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    EXPECT_EQ(form().Edit_AuA->text(), QStringLiteral("abc"));
}

TEST_F(QuestionWindow, TheCountdownRunsOnTheQuestionTimersClockAndRefreshesAtEachSecond)
{
    startWorking();
    EXPECT_EQ(timeLeft(), QString());
    EXPECT_FALSE(form().timeLeftTick().isActive());

    // Set before the question is asked, so that the countdown starts from here. A start other than
    // 0 shows that elapsed time is measured from the question and not from the clock's zero.
    m_now = 1000000;
    askAgain();
    EXPECT_TRUE(form().Label_timeLeft->isVisible());
    EXPECT_EQ(timeLeft(), QStringLiteral("Осталось на ответ: 2:00"));
    ASSERT_TRUE(form().timeLeftTick().isActive());
    EXPECT_EQ(form().timeLeftTick().interval(), 1000);

    // Time left is rounded up to a whole second, and the next refresh falls where the shown value
    // changes. At 61250 ms, 58750 of the 120000 remain: shown as 0:59, with 750 ms until it
    // becomes 0:58. On an exact second, as at 1000, the wait is a full 1000 and not 0.
    const struct {
        std::int64_t at; // since the question
        const char* shown;
        int nextRefresh;
    } steps[] = {
        {400, "Осталось на ответ: 2:00", 600},
        {1000, "Осталось на ответ: 1:59", 1000},
        {61250, "Осталось на ответ: 0:59", 750},
        {119999, "Осталось на ответ: 0:01", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        m_now = 1000000 + step.at;
        // Called directly in place of the tick, since moving m_now fires no timer.
        form().refreshTimeLeft();
        EXPECT_EQ(timeLeft(), QString::fromUtf8(step.shown));
        EXPECT_TRUE(form().timeLeftTick().isActive());
        EXPECT_EQ(form().timeLeftTick().interval(), step.nextRefresh);
    }

    // A right answer: nothing counts down.
    WindowRig::typeInto(form().Edit_AuA, QStringLiteral("Шарик"));
    // The right answer to question 2 ends the answer phase, so both the text and the tick must go.
    click(form().Button_AuOk);
    EXPECT_EQ(timeLeft(), QString());
    EXPECT_FALSE(form().timeLeftTick().isActive());
}

TEST_F(QuestionWindow, AFailedAnswerSaysWhyAndLeavesLoginSelectedForTypingOver)
{
    const struct {
        const char* what;
        bool missed;
        const char* reason;
    } cases[] = {
        {"wrong", false, "Ответ на вопрос неверен. Войдите снова."},
        {"missed", true, "Время на ответ вышло. Логин аннулирован."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startWorking();
        askAgain();
        if (c.missed) {
            form().Timer1.timeout();
        } else {
            WindowRig::typeInto(form().Edit_AuA, QStringLiteral("не то"));
            click(form().Button_AuOk);
        }
        EXPECT_TRUE(form().GroupBox_log->isVisible());
        EXPECT_FALSE(form().GroupBox_au->isVisible());
        EXPECT_TRUE(form().Label_reason->isVisible());
        EXPECT_EQ(form().Label_reason->text(), QString::fromUtf8(c.reason));
        // The whole line is shown.
        EXPECT_GE(
            form().Label_reason->width(),
            form().Label_reason->fontMetrics().horizontalAdvance(form().Label_reason->text()));
        for (const char* folder : {"A", "B", "C", "D", "E", "Sh"})
            EXPECT_TRUE(runtime::isFolderHidden(rig.dir / folder)) << folder;
        EXPECT_EQ(form().Edit_login->text(), QStringLiteral("Логин"));
        EXPECT_EQ(QApplication::focusWidget(), form().Edit_login);
        EXPECT_EQ(form().Edit_login->selectedText(), QStringLiteral("Логин"));
        QTest::keyClicks(form().Edit_login, "ivanov");
        EXPECT_EQ(form().Edit_login->text(), QStringLiteral("ivanov"));
    }
    // Only the annulment came with its box.
    EXPECT_EQ(rig.messages.messages,
              std::vector<std::string>{std::string(
                  "Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору")});
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST_F(QuestionWindow, TheInitialLoginIsSelectedOnFocusSoTypingReplacesIt)
{
    ASSERT_EQ(QApplication::focusWidget(), form().Edit_login);
    // At the window's start, and when the field is clicked into.
    QTest::keyClicks(form().Edit_login, "Admin");
    EXPECT_EQ(form().Edit_login->text(), QStringLiteral("Admin"));

    // Puts the initial text back after "Admin" replaced it, then moves focus away so that the
    // click below brings a new focus-in.
    form().Edit_login->setText(QStringLiteral("Логин"));
    form().MaskEdit_password->setFocus();
    QTest::mouseClick(form().Edit_login, Qt::LeftButton, {}, QPoint(5, 5));
    // Lets work queued by the click finish before the selection is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form().Edit_login->selectedText(), QStringLiteral("Логин"));
    QTest::keyClicks(form().Edit_login, "ivanov");
    EXPECT_EQ(form().Edit_login->text(), QStringLiteral("ivanov"));

    // A login typed by the person is not selected for them.
    form().MaskEdit_password->setFocus();
    // The same click as before, now with "ivanov" in the field: the selection depends on the text
    // and not just on gaining focus.
    QTest::mouseClick(form().Edit_login, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(form().Edit_login->selectedText(), QString());
}

class LeavingQuestionsWindow : public QuestionWindow {
protected:
    void registerWithoutAnswers()
    {
        logIn(QStringLiteral("Admin"), QString::fromLatin1(testing_support::kAdminPassword));
        ASSERT_TRUE(form().TabControl1->isVisible());
        click(form().TabControl1->tabButton(1));
        WindowRig::typeInto(form().Edit_name, QStringLiteral("Петров"));
        WindowRig::typeInto(form().MaskEdit_pas, QStringLiteral("секрет7"));
        click(form().Button_change);
        ASSERT_TRUE(form().GroupBox_q->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), form().Edit_q1);
    }
};

TEST_F(LeavingQuestionsWindow, ClosingAsksFirstAndStaysUnlessTheAdministratorLeaves)
{
    registerWithoutAnswers();
    const QString text = QString::fromUtf8(varnel::TForm1::kLeaveQuestionsText);

    // The default (Escape) and "stay" keep the window open at the questions.
    for (const QString& button : {QString(), QString::fromUtf8(varnel::TForm1::kStayButton)}) {
        BoxAnswerer answerer(button);
        // Returns only after the answerer has dealt with the box, so the checks below see the
        // outcome.
        form().close();
        EXPECT_EQ(answerer.boxes, 1);
        EXPECT_EQ(answerer.text, text);
        EXPECT_TRUE(form().isVisible());
        EXPECT_TRUE(form().GroupBox_q->isVisible());
        // The unsealed journal is still in place, so the refused close did not run the shutdown.
        EXPECT_TRUE(std::filesystem::exists(rig.dir / varnel::files::Journal));
    }
    // Another tab, stayed: the tab of the registered slot stays selected.
    {
        BoxAnswerer answerer(QString::fromUtf8(varnel::TForm1::kStayButton));
        click(form().TabControl1->tabButton(2));
        EXPECT_EQ(answerer.boxes, 1);
        // The click on tab 2 is undone as a whole: the selection is back on 1 and the fields still
        // show that slot.
        EXPECT_EQ(form().TabControl1->tabIndex(), 1);
        EXPECT_EQ(form().Edit_name->text(), QStringLiteral("Петров"));
    }
    BoxAnswerer answerer(QString::fromUtf8(varnel::TForm1::kLeaveButton));
    click(form().Button_close);
    EXPECT_EQ(answerer.boxes, 1);
    EXPECT_FALSE(form().isVisible());
    // Leaving goes through the normal shutdown, which seals the journal even though the questions
    // were never answered.
    EXPECT_TRUE(std::filesystem::exists(rig.dir / varnel::files::JournalSealed));
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST_F(LeavingQuestionsWindow, TheEndOfTheSessionAsksNothing)
{
    registerWithoutAnswers();
    // No box is expected. The answerer keeps an unexpected one from blocking the test, and its
    // count then shows that it appeared.
    BoxAnswerer answerer(QString::fromUtf8(varnel::TForm1::kLeaveButton));
    form().endSession();
    EXPECT_EQ(answerer.boxes, 0);
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(std::filesystem::exists(rig.dir / varnel::files::JournalSealed));
}

} // namespace
