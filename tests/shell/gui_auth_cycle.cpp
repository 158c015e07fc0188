// SPDX-License-Identifier: GPL-3.0-or-later
// A user's authentication cycle through the real shell window on the offscreen platform: login,
// a right answer, the question five minutes later, a wrong answer, and the annulment when the
// next answer does not come in time. The question timer's countdowns are run out through its
// timeout(), as the QTimer would after the time had passed.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "ShellWindowRig.h"
#include "WarnLog.h"
#include "runtime/DateTime.h"
#include "runtime/FolderAttributes.h"
#include "runtime/TextFile.h"
#include "shell/Journal.h"
#include "shell/ServiceFiles.h"
#include "shell/Warnings.h"
#include "shell/window/MaskEdit.h"

namespace {

using testing_support::WindowRig;
using varnel::QuestionTimer;
using varnel::Warning;

void click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

class AuthWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.messages.errors.empty());
        ASSERT_TRUE(rig.show());
        // A registered user in slot 0 with rights to A and C, as the administration page leaves it.
        rig.registerIvanov({"1", "0", "1", "0", "0"});
    }

    void logIn()
    {
        click(form().Button_clear);
        QTest::keyClicks(form().Edit_login, "ivanov");
        QTest::keyClicks(form().MaskEdit_password, "secret1");
        click(form().Button_ok);
    }

    std::vector<std::string> warnLines() const
    {
        return testing_support::warnLinesIn(rig.dir.path());
    }
    bool hidden(const char* folder) const { return runtime::isFolderHidden(rig.dir / folder); }
    varnel::TForm1& form() { return *rig.form; }

    WindowRig rig;
};

TEST_F(AuthWindow, AnsweredReAskedAndAnnulledAtTheSecondFailure)
{
    const std::string now = runtime::dateTimeToStr(rig.clock.value);

    rig.random.push(1); // control question 1
    logIn();
    ASSERT_TRUE(rig.messages.errors.empty());
    EXPECT_FALSE(form().GroupBox_log->isVisible());
    ASSERT_TRUE(form().GroupBox_au->isVisible());
    EXPECT_TRUE(form().GroupBox_au->isEnabled());
    EXPECT_EQ(form().Label_auQ->text().toStdString(), testing_support::kQuestions[0]);
    EXPECT_EQ(form().Timer1.interval(), QuestionTimer::kAnswerPhase);
    EXPECT_TRUE(form().Timer1.countdown().isActive());

    WindowRig::typeInto(form().Edit_AuA, QStringLiteral("Сидорова"));
    click(form().Button_AuOk);
    EXPECT_FALSE(form().GroupBox_au->isVisible());
    EXPECT_TRUE(form().Button_log->isVisible());
    EXPECT_FALSE(hidden("A"));
    EXPECT_TRUE(hidden("B"));
    EXPECT_FALSE(hidden("C"));
    EXPECT_TRUE(hidden("D"));
    EXPECT_TRUE(hidden("E"));
    EXPECT_TRUE(hidden("Sh"));
    EXPECT_EQ(form().Timer1.interval(), QuestionTimer::kPausePhase);
    EXPECT_EQ(form().Timer1.countdown().interval(), QuestionTimer::kPausePhase);
    EXPECT_TRUE(warnLines().empty());

    // Five minutes on: the secret function for 3.
    rig.random.push(0);
    rig.random.push(3);
    form().Timer1.timeout();
    ASSERT_TRUE(rig.messages.errors.empty());
    EXPECT_TRUE(form().GroupBox_au->isVisible());
    EXPECT_FALSE(form().Button_log->isVisible());
    EXPECT_EQ(form().Label_auQ->text(), QStringLiteral("Введите значение секретной функции для 3"));
    EXPECT_EQ(form().Edit_AuA->text(), QString());
    EXPECT_EQ(form().Timer1.interval(), QuestionTimer::kAnswerPhase);
    EXPECT_EQ(form().Timer1.countdown().interval(), QuestionTimer::kAnswerPhase);

    // 3 / sin 0.5 is 6.26: "7" is wrong.
    QTest::keyClicks(form().Edit_AuA, "7");
    click(form().Button_AuOk);
    EXPECT_TRUE(form().GroupBox_log->isVisible());
    EXPECT_FALSE(form().GroupBox_au->isVisible());
    EXPECT_EQ(warnLines(),
              std::vector<std::string>{now + varnel::warningText(Warning::WrongAnswer, "ivanov")});
    EXPECT_TRUE(rig.messages.messages.empty());

    // Back in within the same two minutes, and the answer does not come.
    rig.random.push(2);
    logIn();
    EXPECT_TRUE(form().GroupBox_au->isVisible());
    form().Timer1.timeout();

    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_EQ(rig.messages.messages,
              std::vector<std::string>{std::string(
                  "Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору")});
    EXPECT_FALSE(form().GroupBox_au->isVisible());
    EXPECT_TRUE(form().GroupBox_log->isVisible());
    EXPECT_FALSE(form().Timer1.running());
    EXPECT_FALSE(form().Timer1.countdown().isActive());
    EXPECT_EQ(warnLines(),
              (std::vector<std::string>{now + varnel::warningText(Warning::WrongAnswer, "ivanov"),
                                        now + varnel::warningText(Warning::MissedAnswer, "ivanov"),
                                        now + varnel::warningText(Warning::Annulled, "ivanov")}));

    varnel::Journal disk;
    disk.load(rig.dir / varnel::files::Journal);
    EXPECT_EQ(disk.login(0), "");
    EXPECT_EQ(disk.password(0), "");
    EXPECT_EQ(disk.registered(0), "0");
    EXPECT_EQ(disk.passwordExpiry(0), "0");
    for (int letter = 0; letter < 5; ++letter)
        EXPECT_EQ(disk.right(0, letter), "0") << varnel::kWorkingFolders.at(letter);
    EXPECT_EQ(disk.answer(0, 2), "Самара");

    // The old password opens nothing any more.
    logIn();
    EXPECT_EQ(rig.messages.messages.back(), "Логин или пароль введены неверно.");
    EXPECT_TRUE(rig.messages.errors.empty());
}

} // namespace
