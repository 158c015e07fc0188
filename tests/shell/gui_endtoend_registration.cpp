// SPDX-License-Identifier: GPL-3.0-or-later
// From the administrator's registration to the new user's first login, through the real shell
// window on the offscreen platform, across a shutdown and the next start-up of a new window.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ShellWindowRig.h"
#include "WarnLog.h"
#include "runtime/DateTime.h"
#include "runtime/FolderAttributes.h"
#include "runtime/TextFile.h"
#include "shell/ServiceFiles.h"
#include "shell/Warnings.h"

namespace {

using testing_support::WindowRig;
using varnel::TForm1;

using testing_support::kMismatch;

// A provisioned workstation folder; each window started on it shares the rig's fakes.
class Workstation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_rig.show()); }

    TForm1& window() { return *m_rig.form; }
    // A new shell window on the same folder, as the next run of the program starts once the
    // window before has been closed.
    void restart()
    {
        m_rig.create();
        ASSERT_TRUE(m_rig.show());
    }

    // Replaces a field's text as a person does: select all, then type.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        WindowRig::typeInto(edit, text);
    }
    static void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

    void logIn(const QString& login, const QString& password)
    {
        type(window().Edit_login, login);
        type(window().MaskEdit_password, password);
        click(window().Button_ok);
    }

    static std::string question(int number) { return testing_support::kQuestions.at(number - 1); }
    std::vector<std::string> warnLines() const
    {
        return testing_support::warnLinesIn(m_rig.dir.path());
    }
    bool hidden(const char* folder) const { return runtime::isFolderHidden(m_rig.dir / folder); }
    const std::vector<std::string>& errors() const { return m_rig.messages.errors; }
    static std::vector<std::string> none() { return {}; }

    WindowRig m_rig;
};

TEST_F(Workstation, TheAdministratorRegistersAUserWhoThenLogsInAfterARestart)
{
    ASSERT_EQ(errors(), none());
    TForm1* admin = &window();
    logIn("Admin", testing_support::kAdminPassword);
    ASSERT_TRUE(admin->TabControl1->isVisible());
    EXPECT_EQ(admin->TabControl1->tabIndex(), -1);

    // Nothing to type into or apply before a user is chosen.
    for (QWidget* slotField :
         {static_cast<QWidget*>(admin->Edit_name), static_cast<QWidget*>(admin->MaskEdit_pas),
          static_cast<QWidget*>(admin->CheckBox_a), static_cast<QWidget*>(admin->Button_change)})
        EXPECT_FALSE(slotField->isEnabled()) << slotField->objectName().toStdString();
    click(admin->Button_change);
    EXPECT_TRUE(m_rig.messages.messages.empty());

    click(admin->TabControl1->tabButton(1));
    EXPECT_EQ(admin->Edit_name->text(), QString());
    type(admin->Edit_name, QStringLiteral("Петров"));
    type(admin->MaskEdit_pas, QStringLiteral("секрет7"));
    click(admin->CheckBox_b);
    click(admin->CheckBox_d);
    for (int draw : {0, 2, 4}) // question numbers 1, 3, 5
        m_rig.random.push(draw);
    click(admin->Button_change);
    ASSERT_EQ(errors(), none());

    EXPECT_TRUE(admin->GroupBox_q->isVisible());
    EXPECT_TRUE(admin->GroupBox_q->isEnabled());
    EXPECT_EQ(admin->Edit_date->text().toStdString(),
              runtime::dateTimeToStr(testing_support::kProvisionedAt));
    EXPECT_TRUE(admin->Edit_date->isReadOnly());
    EXPECT_EQ(admin->Label_q1->text().toStdString(), question(1));
    EXPECT_EQ(admin->Label_q2->text().toStdString(), question(3));
    EXPECT_EQ(admin->Label_q3->text().toStdString(), question(5));

    // The new user answers at the same screen.
    type(admin->Edit_q1, QStringLiteral("Сидорова"));
    type(admin->Edit_q2, QStringLiteral("Самара"));
    type(admin->Edit_q3, QStringLiteral("Школа №5 "));
    click(admin->Button_q);
    EXPECT_FALSE(admin->GroupBox_q->isVisible());
    EXPECT_EQ(admin->Edit_q1->text(), QString());

    // "Выход" closes the window and seals the service folder.
    click(admin->Button_close);
    ASSERT_EQ(errors(), none());
    EXPECT_FALSE(admin->isVisible());
    EXPECT_TRUE(std::filesystem::exists(m_rig.dir / varnel::files::JournalSealed));
    EXPECT_FALSE(std::filesystem::exists(m_rig.dir / varnel::files::Journal));
    restart();
    TForm1* user = &window();
    ASSERT_EQ(errors(), none());
    const std::vector<std::string> lines = warnLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line == testing_support::warnLine(testing_support::kProvisionedAt,
                                                 varnel::Warning::UserAdded, "Петров", 1);
    }));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(kMismatch), std::string::npos) << line;

    m_rig.random.push(3); // the third control question
    logIn(QStringLiteral("Петров"), QStringLiteral("секрет7"));
    ASSERT_TRUE(user->GroupBox_au->isVisible());
    EXPECT_EQ(user->Label_auQ->text().toStdString(), question(5));
    type(user->Edit_AuA, QStringLiteral("Школа №5 "));
    click(user->Button_AuOk);
    EXPECT_EQ(errors(), none());
    EXPECT_TRUE(m_rig.messages.messages.empty());

    // Exactly the folders the administrator granted.
    EXPECT_TRUE(hidden("A"));
    EXPECT_FALSE(hidden("B"));
    EXPECT_TRUE(hidden("C"));
    EXPECT_FALSE(hidden("D"));
    EXPECT_TRUE(hidden("E"));
    EXPECT_TRUE(hidden("Sh"));
    user->close();
    EXPECT_EQ(errors(), none());
}

TEST_F(Workstation, ALongCyrillicNameSurvivesARestartAndShowsOnItsTab)
{
    const QString name(210, QChar(0x0416)); // "Ж" x 210, 420 bytes in the journal line
    TForm1* admin = &window();
    logIn("Admin", testing_support::kAdminPassword);
    click(admin->TabControl1->tabButton(3));
    type(admin->Edit_name, name);
    type(admin->MaskEdit_pas, QStringLiteral("длинныйпароль"));
    click(admin->Button_change);
    type(admin->Edit_q1, QStringLiteral("один"));
    type(admin->Edit_q2, QStringLiteral("два"));
    type(admin->Edit_q3, QStringLiteral("три"));
    click(admin->Button_q);
    click(admin->Button_close);
    ASSERT_EQ(errors(), none());
    restart();
    TForm1* next = &window();
    ASSERT_EQ(errors(), none());
    logIn("Admin", testing_support::kAdminPassword);
    click(next->TabControl1->tabButton(3));
    EXPECT_EQ(next->Edit_name->text(), name);
    EXPECT_EQ(next->MaskEdit_pas->text(), QStringLiteral("длинныйпароль"));

    // Picking the tab that is already selected loads nothing: an edit not applied stays.
    type(next->Edit_name, QStringLiteral("правка"));
    click(next->TabControl1->tabButton(3));
    EXPECT_EQ(next->Edit_name->text(), QStringLiteral("правка"));
    {
        // Another tab asks first, since the edit is not applied.
        testing_support::BoxAnswerer drop(QStringLiteral("Отбросить и перейти"));
        click(next->TabControl1->tabButton(0));
        EXPECT_EQ(drop.boxes, 1);
    }
    click(next->TabControl1->tabButton(3));
    EXPECT_EQ(next->Edit_name->text(), name);
    next->close();
    EXPECT_EQ(errors(), none());
}

} // namespace
