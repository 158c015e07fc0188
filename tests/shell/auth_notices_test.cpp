// SPDX-License-Identifier: GPL-3.0-or-later
// What the shell tells a user before it strikes and while they work: a password that ends soon is
// named with the question and never in a box, the working pane says which folders are open and
// where, when the next question comes and until when the password holds; and the administrator
// alone reads the warnings log.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AuthRig.h"
#include "runtime/DateTime.h"
#include "shell/ServiceFiles.h"
#include "shell/Warnings.h"

namespace {

using auth_test::AuthRig;
using auth_test::ivanov;
using auth_test::User;
using testing_support::kProvisionedAt;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;
using varnel::Warning;

constexpr std::int64_t kPause = QuestionTimer::kPausePhase;
constexpr double kHour = 1.0 / 24.0;

std::string folderText(const AuthRig& r)
{
    return std::filesystem::absolute(r.dir.path()).lexically_normal().string();
}

TEST(PasswordEnd, IsNamedWithTheQuestionWhenItIsNearAndAlwaysWhileTheUserWorks)
{
    struct Case {
        const char* what;
        double left;       // days from the login to the password's end
        const char* shown; // in the authentication pane
        const char* until; // in the working pane
    };
    const Case cases[] = {
        {"eight days", 8.0, "", "Пароль действует до 29.12.2026"},
        {"just over two days", 2.0 + 2.0 / 86400.0, "", "Пароль действует до 23.12.2026"},
        {"two days", 2.0, "Пароль действует до 23.12.2026", "Пароль действует до 23.12.2026"},
        {"one day", 1.0, "Пароль действует до 22.12.2026", "Пароль действует до 22.12.2026"},
        {"an hour", kHour, "Пароль действует до 21.12.2026", "Пароль действует до 21.12.2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AuthRig r;
        User user = ivanov();
        user.date_f = runtime::dateTimeToStr(kProvisionedAt + c.left);
        r.setUser(0, user);
        r.start();
        r.random.push(1);
        r.login("ivanov", "secret1");
        ASSERT_TRUE(r.ui.shown(Pane::Auth));
        EXPECT_EQ(r.ui.text(Field::Label_auExpiry), c.shown);
        // Never a box: it would take from the two minutes of the answer.
        EXPECT_TRUE(r.messages.messages.empty());
        r.answerRight();
        ASSERT_TRUE(r.ui.shown(Pane::Work));
        EXPECT_EQ(r.ui.text(Field::Label_workExpiry), c.until);
        EXPECT_TRUE(r.messages.messages.empty());
    }
}

TEST(PasswordEnd, ComesWithTheNextQuestionOnceTheEndDrawsNear)
{
    AuthRig r;
    User user = ivanov();
    user.date_f = runtime::dateTimeToStr(kProvisionedAt + 2.0 + kHour);
    r.setUser(0, user);
    r.start();
    r.random.push(1);
    r.login("ivanov", "secret1");
    EXPECT_EQ(r.ui.text(Field::Label_auExpiry), "");
    r.answerRight();
    // The user works on past the moment that leaves two days.
    r.clock.value += 2 * kHour;
    r.random.push(2);
    r.timer.advance(kPause);
    ASSERT_TRUE(r.ui.shown(Pane::Auth));
    EXPECT_EQ(r.ui.text(Field::Label_auExpiry), "Пароль действует до 23.12.2026");
    EXPECT_TRUE(r.messages.messages.empty());
}

TEST(WorkingPane, SaysWhichFoldersAreOpenWhereAndWhenTheNextQuestionComes)
{
    struct Case {
        std::array<std::string, 5> rights;
        std::string opened;
    };
    const Case cases[] = {
        {{"1", "0", "1", "0", "0"}, "Открыты папки A, C в "},
        {{"0", "0", "0", "0", "1"}, "Открыта папка E в "},
        // Any text but "0" grants the right, as the folders' attributes show it.
        {{"", "00", "1", "1", "1"}, "Открыты папки A, B, C, D, E в "},
        {{"0", "0", "0", "0", "0"}, "Ни одна папка не открыта в "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        AuthRig r;
        User user = ivanov();
        user.rights = c.rights;
        r.setUser(0, user);
        r.start();
        r.random.push(1);
        r.login("ivanov", "secret1");
        EXPECT_FALSE(r.ui.paneVisible(Pane::Work)) << "not before the right answer";
        r.clock.value = kProvisionedAt + 30.0 / 86400.0; // 12:00:30: the question comes about 12:06
        r.answerRight();
        EXPECT_TRUE(r.ui.shown(Pane::Work));
        EXPECT_TRUE(r.ui.shown(Pane::LogButton));
        EXPECT_EQ(r.ui.text(Field::Label_workFolders), c.opened + folderText(r));
        EXPECT_EQ(r.ui.text(Field::Label_workNext), "Следующий вопрос около 12:06");
        EXPECT_EQ(r.ui.text(Field::Label_workExpiry), "Пароль действует до 29.12.2026");
    }
}

TEST(WorkingPane, GoesWithTheWorkingState)
{
    struct Case {
        const char* what;
        void (*leave)(AuthRig&);
    };
    const Case cases[] = {
        {"the next question",
         [](AuthRig& r) {
             r.random.push(2);
             r.timer.advance(kPause);
         }},
        {"Окно регистрации", [](AuthRig& r) { r.shell->Button_logClick(); }},
        {"the administrator's login",
         [](AuthRig& r) {
             r.shell->Button_logClick();
             r.login("Admin", testing_support::kAdminPassword);
             ASSERT_TRUE(r.ui.shown(Pane::Admin));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AuthRig r;
        r.setUser(0, ivanov());
        r.start();
        r.random.push(1);
        r.login("ivanov", "secret1");
        r.answerRight();
        ASSERT_TRUE(r.ui.shown(Pane::Work));
        c.leave(r);
        EXPECT_FALSE(r.ui.paneVisible(Pane::Work));
        EXPECT_FALSE(r.ui.paneEnabled(Pane::Work));
        EXPECT_TRUE(r.messages.errors.empty());
    }
}

TEST(TimeTexts, NextQuestionToTheNearestMinuteAndTheDateAsDayMonthYear)
{
    const auto at = [](int h, int m, int s) {
        return runtime::encodeDateTime({2027, 1, 2, h, m, s, 0});
    };
    EXPECT_EQ(varnel::Shell::nextQuestionText(at(9, 5, 29)), "Следующий вопрос около 9:05");
    EXPECT_EQ(varnel::Shell::nextQuestionText(at(9, 5, 30)), "Следующий вопрос около 9:06");
    EXPECT_EQ(varnel::Shell::nextQuestionText(at(23, 59, 40)), "Следующий вопрос около 0:00");
    EXPECT_EQ(varnel::Shell::passwordEndText(at(23, 59, 59)), "Пароль действует до 02.01.2027");
    EXPECT_EQ(varnel::Shell::passwordEndText(runtime::encodeDateTime({2026, 11, 9, 0, 0, 0, 0})),
              "Пароль действует до 09.11.2026");
}

TEST(WarningsLogView, ShowsTheLiveLogToTheAdministratorAlone)
{
    AuthRig r;
    r.setUser(0, ivanov());
    r.start();
    r.login("nobody", "wrong-1");
    r.random.push(1);
    r.login("ivanov", "secret1");
    r.answerWrong();

    // A user at work, or nobody logged in: the button is not on the screen, and nothing is shown.
    r.shell->Button_warnLogClick();
    EXPECT_EQ(r.ui.logViews, 0);

    r.login("Admin", testing_support::kAdminPassword);
    ASSERT_TRUE(r.ui.shown(Pane::Admin));
    const bool sealedBefore = std::filesystem::exists(r.dir / varnel::files::WarnSealed);
    r.guarded([&] { r.shell->Button_warnLogClick(); });
    EXPECT_TRUE(r.messages.errors.empty());
    EXPECT_EQ(r.ui.logViews, 1);
    // Every line of the run so far, the newest last, as the log file holds them.
    EXPECT_EQ(r.ui.logLines, r.warnLines());
    ASSERT_FALSE(r.ui.logLines.empty());
    // The administrator's login counted ivanov's pending question as his second failure.
    EXPECT_EQ(r.ui.logLines.back(), r.line(Warning::Annulled, "ivanov"));
    EXPECT_EQ(std::filesystem::exists(r.dir / varnel::files::WarnSealed), sealedBefore)
        << "nothing unsealed or sealed for the view";

    // A line written meanwhile is there when the view is asked again.
    r.shell->Button_logClick();
    r.login("stranger", "wrong-2");
    r.login("Admin", testing_support::kAdminPassword);
    r.guarded([&] { r.shell->Button_warnLogClick(); });
    EXPECT_EQ(r.ui.logViews, 2);
    EXPECT_EQ(r.ui.logLines, r.warnLines());
    EXPECT_NE(r.ui.logLines.back().find("stranger"), std::string::npos) << r.ui.logLines.back();
}

// The view reads the log of the folder that the run holds, wherever its name has gone.
TEST(WarningsLogView, ReadsTheRunsOwnLogAfterTheServiceFolderIsRenamed)
{
    AuthRig r;
    r.start();
    r.login("nobody", "wrong-1");
    r.login("Admin", testing_support::kAdminPassword);
    ASSERT_TRUE(r.ui.shown(Pane::Admin));
    std::filesystem::rename(r.dir / varnel::files::Sh, r.dir / "Sh-moved");
    std::filesystem::create_directory(r.dir / varnel::files::Sh);
    testing_support::writeFile(r.dir / varnel::files::Warn, "not the run's log\r\n");
    r.guarded([&] { r.shell->Button_warnLogClick(); });
    EXPECT_TRUE(r.messages.errors.empty()) << r.messages.errors.front();
    EXPECT_EQ(r.ui.logLines,
              testing_support::crlfLines(testing_support::readFile(r.dir / "Sh-moved/Warn.txt")));
    ASSERT_FALSE(r.ui.logLines.empty());
    EXPECT_EQ(r.ui.logLines.back(), r.line(Warning::AccessDenied, "nobody"));
}

} // namespace
