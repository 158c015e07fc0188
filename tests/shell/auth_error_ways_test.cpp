// SPDX-License-Identifier: GPL-3.0-or-later
// Every error box of the login, the answer, the periodic question and the administration page
// leaves the window with something to press: the login pane shown and enabled, or the
// administration page still open for the administrator.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AuthRig.h"

namespace {

using auth_test::AuthRig;
using auth_test::ivanov;
using auth_test::User;
using testing_support::kAdminPassword;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;

// Walks the window into a table of failures, each prepared in the journal or the question file,
// and checks that one error text appears and that a usable pane remains. A case gets a fresh
// AuthRig with ivanov in slot 0; "before" changes the journal, the rig starts, and "action" drives
// login, answer, timer or page up to the failure. Drawn numbers have to be queued ahead of the
// step that uses them. The last test goes on after such an error and completes a normal login in
// the same window.
const std::string kNull = "Could not convert variant of type (Null) into type (String).";

void logInAsking(AuthRig& r, int kind)
{
    // The kind is queued first because the login draws it at once. Kinds 1 to 3 ask the stored
    // question of that number, so 2 reads ask[1].
    r.random.push(kind);
    r.login("ivanov", "secret1");
}

void working(AuthRig& r)
{
    logInAsking(r, 1);
    r.answerRight();
}

struct ErrorCase {
    const char* what;
    // Left empty where the journal needs no change; the loop tests it, since calling an empty
    // std::function throws.
    std::function<void(AuthRig&)> before; // on the journal, before start-up
    std::function<void(AuthRig&)> action;
    std::string error;
    Pane wayOn; // Login, or Admin for the administrator's page
};

const ErrorCase kCases[] = {
    {"scan meets a slot without a password",
     [](AuthRig& r) {
         r.editJournalFile("<User login=\"ivanov\" password=\"secret1\"", "<User login=\"ivanov\"");
     },
     [](AuthRig& r) { r.login("nobody", "x"); }, kNull, Pane::Login},
    {"a user slot named Admin",
     [](AuthRig& r) {
         User u = ivanov();
         u.login = "Admin";
         u.password = kAdminPassword;
         r.setUser(0, u);
     },
     [](AuthRig& r) { r.login("Admin", kAdminPassword); }, kNull, Pane::Login},
    {"administrator's reminder date unreadable",
     [](AuthRig& r) { r.setAdmin(kAdminPassword, "soon"); },
     [](AuthRig& r) { r.login("Admin", kAdminPassword); }, "'soon' is not a valid date and time.",
     Pane::Login},
    {"question number of the login unreadable",
     [](AuthRig& r) {
         User u = ivanov();
         u.ask[1] = "zwei";
         r.setUser(0, u);
     },
     [](AuthRig& r) { logInAsking(r, 2); }, "'zwei' is not a valid integer value.", Pane::Login},
    {"question file of the login missing",
     {},
     [](AuthRig& r) {
         // Removed in the action, after start-up, so the failure falls within the login.
         std::filesystem::remove(r.dir / varnel::files::Quest);
         logInAsking(r, 3);
     },
     "File not found.",
     Pane::Login},
    {"rights of the right answer unreadable", [](AuthRig& r) { r.editJournalFile(" C=\"1\"", ""); },
     [](AuthRig& r) { working(r); }, kNull, Pane::Login},
    {"question file of the periodic question missing",
     {},
     [](AuthRig& r) {
         // The login's own question still needs the file, so it goes only once the user is
         // working.
         working(r);
         std::filesystem::remove(r.dir / varnel::files::Quest);
         r.timer.advance(QuestionTimer::kPausePhase);
     },
     "File not found.",
     Pane::Login},
    {"question number of the periodic question unreadable",
     [](AuthRig& r) {
         User u = ivanov();
         // Only kind 3 reads ask[2]. The login in working() draws kind 1 and passes; the 3 queued
         // later reaches the bad number.
         u.ask[2] = "";
         r.setUser(0, u);
     },
     [](AuthRig& r) {
         working(r);
         r.random.push(3);
         r.timer.advance(QuestionTimer::kPausePhase);
     },
     "'' is not a valid integer value.", Pane::Login},
    {"wrong answer of the administrator's slot under another login",
     [](AuthRig& r) {
         // The added date_f lets the renamed slot through the ordinary user's expiry check.
         r.editJournalFile("login=\"Admin\"", "login=\"boss\" date_f=\"29.12.2026 12:00:00\"");
     },
     [](AuthRig& r) {
         r.random.push(0);
         r.random.push(3);
         r.login("boss", kAdminPassword);
         r.answerWrong();
     },
     "Range check error.", Pane::Login},
    {"slot view without a date",
     [](AuthRig& r) { r.editJournalFile(" date=\"21.12.2026 12:00:00\"", ""); },
     [](AuthRig& r) {
         r.login("Admin", kAdminPassword);
         r.ui.setTabIndex(0);
         r.guarded([&] { r.shell->TabControl1Change(); });
     },
     kNull, Pane::Admin},
    {"registration without a question file",
     {},
     [](AuthRig& r) {
         // One error is expected for the whole action: neither the login nor the tab change may
         // add one of its own.
         std::filesystem::remove(r.dir / varnel::files::Quest);
         r.login("Admin", kAdminPassword);
         r.ui.setTabIndex(0);
         r.guarded([&] { r.shell->TabControl1Change(); });
         r.guarded([&] { r.shell->Button_changeClick(); });
     },
     "File not found.",
     Pane::Admin},
};

TEST(ErrorBoxes, LeaveAWayOn)
{
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.what);
        AuthRig r;
        // Set ahead of "before", whose text edits search for this user's entry.
        r.setUser(0, ivanov());
        if (c.before)
            c.before(r);
        r.start();
        c.action(r);
        EXPECT_EQ(r.messages.errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(r.ui.shown(c.wayOn));
        if (c.wayOn == Pane::Login) {
            // Back at the login pane as after "Окно регистрации": no question, no folder open.
            EXPECT_FALSE(r.ui.paneVisible(Pane::Auth));
            EXPECT_FALSE(r.ui.paneVisible(Pane::Admin));
            for (const char* f : {"A", "B", "C", "D", "E", "Sh"})
                EXPECT_TRUE(r.hidden(f)) << f;
        } else {
            EXPECT_FALSE(r.ui.paneVisible(Pane::Login));
        }
        EXPECT_EQ(r.ui.text(Field::MaskEdit_password), "");
    }
}

TEST(ErrorBoxes, TheLoginPaneLeftByAnErrorTakesTheNextLogin)
{
    AuthRig r;
    r.setUser(0, ivanov());
    r.start();
    // Renamed rather than removed, so the same file can come back for the second login.
    std::filesystem::rename(r.dir / varnel::files::Quest, r.dir / "away");
    logInAsking(r, 1);
    ASSERT_EQ(r.messages.errors, std::vector<std::string>{"File not found."});
    std::filesystem::rename(r.dir / "away", r.dir / varnel::files::Quest);

    logInAsking(r, 1);
    EXPECT_TRUE(r.ui.shown(Pane::Auth));
    r.answerRight();
    EXPECT_FALSE(r.hidden("A"));
    // Still the first error alone: the second login added none.
    EXPECT_EQ(r.messages.errors.size(), 1u);
}

} // namespace
