// From the administrator's registration to the new user's first login, through the real shell
// window on the offscreen platform, across a shutdown and the next start-up of a new window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "TempDir.h"
#include "runtime/DateTime.h"
#include "runtime/FolderAttributes.h"
#include "runtime/TextFile.h"
#include "shell/Provisioning.h"
#include "shell/ServiceFiles.h"
#include "shell/window/MaskEdit.h"
#include "shell/window/TForm1.h"
#include "shell/window/TabControl.h"

namespace {

using testing_support::ManualClock;
using testing_support::RecordingMessages;
using testing_support::ScriptedRandom;
using testing_support::TempDir;
using varnel::TForm1;

QApplication& application()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "varnel-test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

constexpr runtime::DateTime kNow = 46377.5; // 21.12.2026 12:00:00
const char* const kAdminPassword = "adminpass";
const char* const kSignatureMismatch = " Сигнатура регистрационного журнала не совпала! ";

const std::vector<std::string>& questions()
{
    static const std::vector<std::string> list = {
        "Девичья фамилия матери?", "Кличка первого питомца?", "Город рождения?",
        "Любимая книга?",          "Номер первой школы?",     "Имя лучшего друга?"};
    return list;
}

// A provisioned workstation folder and the fakes every window on it shares.
class Workstation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void SetUp() override
    {
        varnel::provision(m_dir.path(), {kAdminPassword, questions(), "123456780123456", kNow});
    }

    // Starts a new shell window on the folder, as the program's entry does.
    std::unique_ptr<TForm1> openWindow()
    {
        auto form = std::make_unique<TForm1>(
            varnel::ShellServices{m_clock, m_random, m_messages,
                                  [] { return std::string("876543210876543"); }, 0.5L,
                                  m_dir.path()},
            m_messages);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        // One key press per character; QTest::keyClicks takes Latin-1 only.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, static_cast<Qt::Key>(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    }
    static void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

    void logIn(TForm1& form, const QString& login, const QString& password)
    {
        type(form.Edit_login, login);
        type(form.MaskEdit_password, password);
        click(form.Button_ok);
    }

    std::vector<std::string> warnLines() const
    {
        std::vector<std::string> lines;
        runtime::TextReader reader = runtime::TextReader::open(m_dir / varnel::files::Warn);
        while (!reader.eof())
            lines.push_back(reader.readLine());
        return lines;
    }
    bool hidden(const char* folder) const { return runtime::isFolderHidden(m_dir / folder); }
    std::vector<std::string> noErrors() const { return {}; }

    TempDir m_dir;
    ManualClock m_clock{kNow};
    ScriptedRandom m_random;
    RecordingMessages m_messages;
};

TEST_F(Workstation, TheAdministratorRegistersAUserWhoThenLogsInAfterARestart)
{
    auto admin = openWindow();
    ASSERT_EQ(m_messages.errors, noErrors());
    logIn(*admin, "Admin", kAdminPassword);
    ASSERT_TRUE(admin->TabControl1->isVisible());
    EXPECT_EQ(admin->TabControl1->tabIndex(), -1);

    // Nothing to apply before a user is chosen.
    click(admin->Button_change);
    EXPECT_EQ(m_messages.messages, std::vector<std::string>{"Выберите пользователя"});

    click(admin->TabControl1->tabButton(1));
    EXPECT_EQ(admin->Edit_name->text(), QString());
    type(admin->Edit_name, QStringLiteral("Петров"));
    type(admin->MaskEdit_pas, QStringLiteral("секрет7"));
    click(admin->CheckBox_b);
    click(admin->CheckBox_d);
    for (int draw : {0, 2, 4}) // question numbers 1, 3, 5
        m_random.push(draw);
    click(admin->Button_change);
    ASSERT_EQ(m_messages.errors, noErrors());

    EXPECT_TRUE(admin->GroupBox_q->isVisible());
    EXPECT_TRUE(admin->GroupBox_q->isEnabled());
    EXPECT_EQ(admin->Edit_date->text().toStdString(), runtime::dateTimeToStr(kNow));
    EXPECT_TRUE(admin->Edit_date->isReadOnly());
    EXPECT_EQ(admin->Label_q1->text().toStdString(), questions()[0]);
    EXPECT_EQ(admin->Label_q2->text().toStdString(), questions()[2]);
    EXPECT_EQ(admin->Label_q3->text().toStdString(), questions()[4]);

    // The new user answers at the same screen.
    type(admin->Edit_q1, QStringLiteral("Сидорова"));
    type(admin->Edit_q2, QStringLiteral("Самара"));
    type(admin->Edit_q3, QStringLiteral("Школа №5 "));
    click(admin->Button_q);
    EXPECT_FALSE(admin->GroupBox_q->isVisible());
    EXPECT_EQ(admin->Edit_q1->text(), QString());

    // "Выход" closes the window and seals the service folder.
    click(admin->Button_close);
    ASSERT_EQ(m_messages.errors, noErrors());
    EXPECT_FALSE(admin->isVisible());
    EXPECT_TRUE(std::filesystem::exists(m_dir / varnel::files::JournalSealed));
    EXPECT_FALSE(std::filesystem::exists(m_dir / varnel::files::Journal));
    admin.reset();

    auto user = openWindow();
    ASSERT_EQ(m_messages.errors, noErrors());
    const std::vector<std::string> lines = warnLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line == runtime::dateTimeToStr(kNow) +
                           " Admin прибавил нового пользователя Петров на место 2-го пользователя";
    }));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(kSignatureMismatch), std::string::npos) << line;

    m_random.push(3); // the third control question
    logIn(*user, QStringLiteral("Петров"), QStringLiteral("секрет7"));
    ASSERT_TRUE(user->GroupBox_au->isVisible());
    EXPECT_EQ(user->Label_auQ->text().toStdString(), questions()[4]);
    type(user->Edit_AuA, QStringLiteral("Школа №5 "));
    click(user->Button_AuOk);
    EXPECT_EQ(m_messages.errors, noErrors());
    EXPECT_EQ(m_messages.messages.size(), 1u);

    // Exactly the folders the administrator granted.
    EXPECT_TRUE(hidden("A"));
    EXPECT_FALSE(hidden("B"));
    EXPECT_TRUE(hidden("C"));
    EXPECT_FALSE(hidden("D"));
    EXPECT_TRUE(hidden("E"));
    EXPECT_TRUE(hidden("Sh"));
    user->close();
    EXPECT_EQ(m_messages.errors, noErrors());
}

TEST_F(Workstation, ALongCyrillicNameSurvivesARestartAndShowsOnItsTab)
{
    const QString name(210, QChar(0x0416)); // "Ж" x 210, 420 bytes in the journal line
    auto admin = openWindow();
    logIn(*admin, "Admin", kAdminPassword);
    click(admin->TabControl1->tabButton(3));
    type(admin->Edit_name, name);
    type(admin->MaskEdit_pas, QStringLiteral("длинныйпароль"));
    click(admin->Button_change);
    type(admin->Edit_q1, QStringLiteral("один"));
    click(admin->Button_q);
    click(admin->Button_close);
    ASSERT_EQ(m_messages.errors, noErrors());
    admin.reset();

    auto next = openWindow();
    ASSERT_EQ(m_messages.errors, noErrors());
    logIn(*next, "Admin", kAdminPassword);
    click(next->TabControl1->tabButton(3));
    EXPECT_EQ(next->Edit_name->text(), name);
    EXPECT_EQ(next->MaskEdit_pas->text(), QStringLiteral("длинныйпароль"));

    // Picking the tab that is already selected loads nothing: an edit not applied stays.
    type(next->Edit_name, QStringLiteral("правка"));
    click(next->TabControl1->tabButton(3));
    EXPECT_EQ(next->Edit_name->text(), QStringLiteral("правка"));
    click(next->TabControl1->tabButton(0));
    click(next->TabControl1->tabButton(3));
    EXPECT_EQ(next->Edit_name->text(), name);
    next->close();
    EXPECT_EQ(m_messages.errors, noErrors());
}

} // namespace
