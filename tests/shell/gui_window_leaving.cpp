// SPDX-License-Identifier: GPL-3.0-or-later
// Leaving the shell window through "Окно регистрации": nothing typed at the login stays behind
// for the next person, and the administration page refuses a registration it cannot keep.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include <string>
#include <vector>

#include "ShellWindowRig.h"
#include "WarnLog.h"
#include "runtime/FolderAttributes.h"
#include "shell/Warnings.h"

namespace {

using testing_support::WindowRig;
using varnel::Field;

// Drives the shown window with mouse clicks and typed text, then compares the panes, the messages
// and what was stored or logged. Both tests enter as the administrator first; one goes back to the
// login pane and tries to enter without a password, the other tries to register a login without
// one. Each refusal must give exactly one message and leave the user on the pane where the mistake
// can be corrected.
void click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

// Needs the login pane open and enabled. The field is cleared first because it may already hold a
// text. Success is not checked here.
void logInAsAdministrator(varnel::TForm1& w)
{
    w.Edit_login->clear();
    WindowRig::typeInto(w.Edit_login, "Admin");
    WindowRig::typeInto(w.MaskEdit_password, testing_support::kAdminPassword);
    click(w.Button_ok);
}

TEST(ShellWindowLeaving, BackFromTheAdministratorsPageEnterAloneIsRefused)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    logInAsAdministrator(w);
    ASSERT_TRUE(w.TabControl1->isVisible());
    EXPECT_TRUE(w.MaskEdit_password->text().isEmpty());

    click(w.Button_log);
    ASSERT_TRUE(w.GroupBox_log->isVisible());
    EXPECT_EQ(w.Edit_login->text(), QStringLiteral("Admin"));
    EXPECT_TRUE(w.MaskEdit_password->text().isEmpty());

    // One click on "Вход" with nothing typed.
    click(w.Button_ok);
    EXPECT_EQ(rig.messages.messages, std::vector<std::string>{"Логин или пароль введены неверно."});
    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_FALSE(w.TabControl1->isVisible());
    EXPECT_TRUE(w.GroupBox_log->isVisible());
    EXPECT_TRUE(w.GroupBox_log->isEnabled());
    // The refusal has to hold for the disk too: folder A stays hidden.
    EXPECT_TRUE(runtime::isFolderHidden(rig.dir / "A"));
    const std::vector<std::string> lines = testing_support::warnLinesIn(rig.dir.path());
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(varnel::warningText(varnel::Warning::AccessDenied, "Admin")),
              std::string::npos);
}

TEST(ShellWindowLeaving, ANameAloneRegistersNobody)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    logInAsAdministrator(w);
    click(w.TabControl1->tabButton(1));
    ASSERT_EQ(w.tabIndex(), 1);
    // Kept from before the attempt, so the test needs no knowledge of what an unregistered entry
    // holds. Index 1 is the second tab, chosen above.
    const std::string loginBefore = w.shell().state().XMLDocument1.login(1);
    WindowRig::typeInto(w.Edit_name, QStringLiteral("Петров"));
    click(w.Button_change);

    EXPECT_EQ(rig.messages.messages,
              std::vector<std::string>{"Пароль должен содержать от 5 до 20 символов."});
    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_EQ(w.shell().state().XMLDocument1.login(1), loginBefore);
    EXPECT_FALSE(w.GroupBox_q->isVisible());
    // The page is still there to put it right.
    EXPECT_TRUE(w.TabControl1->isVisible());
    EXPECT_TRUE(w.Button_change->isEnabled());
}

} // namespace
