// SPDX-License-Identifier: GPL-3.0-or-later
// The authentication answer on fakes: the exact comparison, the folders a right answer opens,
// failure counting across wrong, missed and right answers, and the annulment.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthRig.h"

namespace {

using auth_test::AuthRig;
using auth_test::User;
using testing_support::kAdminPassword;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;
using varnel::Warning;

// Drives the shell through logins and answers to the authentication question, then checks what is
// left behind: panes, timer, folders, log lines, failure counters and the journal. A test sets up
// its users before start, queues the draw that picks the question, logs in, and then answers or
// lets the time run out. The draw has to be queued before the login that uses it. Counters belong
// to slots and live as long as the rig's shell, so the tests that loop over cases build a new rig
// for each case.
const std::string kAnnulled =
    std::string("Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору");
constexpr Warning kWrong = Warning::WrongAnswer;
constexpr Warning kMissed = Warning::MissedAnswer;
constexpr Warning kAnnul = Warning::Annulled;

// The three answers belong to control questions 1 to 3 in order, so a draw of k expects ans[k -
// 1]. They are a plain word, an empty string and a word with outer spaces, which lets the tests
// catch trimming, case folding and special treatment of an empty answer. Fields not set here keep
// the defaults of User.
User user(const std::string& login, const std::string& password)
{
    User u;
    u.login = login;
    u.password = password;
    u.ans = {"Синий", "", "  два  "};
    return u;
}

std::string logLine(const AuthRig& rig, const std::string& login, Warning event)
{
    return rig.line(event, login);
}

TEST(AuthAnswer, ExactComparison)
{
    struct Case {
        int kind; // control question 1 to 3: expected "Синий", "", "  два  "
        std::string typed;
        bool right;
    };
    // A right answer equals the stored one byte for byte. For question 3, "  два  " passes, while
    // " два " with one space less on each side fails; for question 2 only the empty input passes.
    const Case cases[] = {
        {1, "Синий", true},   {1, "синий", false},  {1, "СИНИЙ", false}, {1, " Синий", false},
        {1, "Синий ", false}, {1, "", false},       {2, "", true},       {2, " ", false},
        {2, "0", false},      {3, "  два  ", true}, {3, "два", false},   {3, " два  ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " '" + c.typed + "'");
        AuthRig rig;
        rig.setUser(0, user("ivanov", "secret1"));
        rig.start();
        rig.random.push(c.kind);
        rig.login("ivanov", "secret1");
        // Spends part of the answer phase so that the two outcomes can be told apart on the timer:
        // a wrong answer leaves 120000 - 40000 = 80000 ms, a right one starts the whole pause.
        rig.timer.advance(40000);
        const std::string journalBefore = rig.journalText();

        rig.answer(c.typed);
        EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
        EXPECT_FALSE(rig.ui.paneEnabled(Pane::Auth));
        // The typed text stays in the field after the answer, right or wrong.
        EXPECT_EQ(rig.ui.text(Field::Edit_AuA), c.typed);
        EXPECT_TRUE(rig.messages.messages.empty());
        EXPECT_TRUE(rig.messages.errors.empty());
        // Neither outcome writes to the journal here, since a single failure is only counted in
        // memory and logged.
        EXPECT_EQ(rig.journalText(), journalBefore);
        if (c.right) {
            EXPECT_TRUE(rig.ui.shown(Pane::LogButton));
            EXPECT_FALSE(rig.ui.paneVisible(Pane::Login));
            EXPECT_EQ(rig.timer.interval(), QuestionTimer::kPausePhase);
            EXPECT_EQ(rig.timer.remaining(), QuestionTimer::kPausePhase);
            EXPECT_TRUE(rig.warnLines().empty());
            EXPECT_EQ(rig.shell->state().WrongAnswers[0], 0);
        } else {
            EXPECT_TRUE(rig.ui.shown(Pane::Login));
            EXPECT_FALSE(rig.ui.paneVisible(Pane::LogButton));
            // The answer phase goes on from the question, not from the answer.
            EXPECT_EQ(rig.timer.interval(), QuestionTimer::kAnswerPhase);
            EXPECT_EQ(rig.timer.remaining(), QuestionTimer::kAnswerPhase - 40000);
            EXPECT_EQ(rig.warnLines(), std::vector<std::string>{logLine(rig, "ivanov", kWrong)});
            EXPECT_EQ(rig.shell->state().WrongAnswers[0], 1);
        }
    }
}

TEST(AuthAnswer, RightAnswerOpensFoldersByRights)
{
    struct Case {
        std::array<std::string, 5> rights;
        std::array<bool, 5> visible;
    };
    // Only a right that is exactly "0" keeps its folder hidden. In the second row "00", the empty
    // string and "0 " all open theirs, and just the last folder, with a plain "0", stays hidden.
    const Case cases[] = {
        {{"1", "0", "1", "0", "0"}, {true, false, true, false, false}},
        {{"1", "00", "", "0 ", "0"}, {true, true, true, true, false}},
        {{"0", "0", "0", "0", "0"}, {false, false, false, false, false}},
        {{"1", "1", "1", "1", "1"}, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights[0] + "|" + c.rights[1] + "|" + c.rights[2] + "|" + c.rights[3] + "|" +
                     c.rights[4]);
        AuthRig rig;
        User u = user("ivanov", "secret1");
        u.rights = c.rights;
        rig.setUser(2, u);
        rig.start();
        // Left visible by an administrator's visit: a right answer must still hide what it
        // withholds.
        for (const char* f : {"A", "B", "C", "D", "E", "Sh"})
            runtime::setFolderNormal(rig.dir / f);
        rig.random.push(1);
        rig.login("ivanov", "secret1");
        rig.answerRight();
        EXPECT_TRUE(rig.messages.errors.empty());
        // Sh has no entry among the five rights, so it has to be hidden again whatever the user
        // may open.
        EXPECT_TRUE(rig.hidden("Sh"));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(rig.hidden(varnel::kWorkingFolders[i]), !c.visible[i])
                << varnel::kWorkingFolders[i];
    }
}

TEST(AuthAnswer, MissingWorkingFolderIsPassedOver)
{
    AuthRig rig;
    rig.setUser(0, user("ivanov", "secret1"));
    // C goes before the start, so the shell never sees it in this run. D visible and the pause
    // phase running show that handling the answer went on past the gap instead of stopping at C.
    std::filesystem::remove(rig.dir / "C");
    rig.start();
    rig.random.push(1);
    rig.login("ivanov", "secret1");
    rig.answerRight();
    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_FALSE(rig.hidden("D"));
    EXPECT_EQ(rig.timer.interval(), QuestionTimer::kPausePhase);
}

// One user's events in a run: W wrong answer, M missed answer, R right answer, each after a login.
class FailureSequence {
public:
    // Keeps a reference, so the rig must outlive this object. It must already be started and hold
    // ivanov with the password secret1 in one of its slots.
    explicit FailureSequence(AuthRig& rig) : m_rig(rig) {}
    // Every event begins with a new login, also straight after a right answer, without leaving
    // through the log button. Calls can be split: the counter lives in the shell, so run("W")
    // followed by another failure adds up to two.
    void run(const std::string& events)
    {
        for (const char e : events) {
            m_rig.random.push(1);
            m_rig.login("ivanov", "secret1");
            switch (e) {
            case 'W':
                m_rig.answerWrong();
                break;
            case 'R':
                m_rig.answerRight();
                break;
            case 'M':
                // Advances by what is left rather than by a full phase, because a login after a
                // wrong answer continues the countdown already running. This lands exactly on the
                // expiry.
                m_rig.timer.advance(m_rig.timer.remaining());
                break;
            }
        }
    }

private:
    AuthRig& m_rig;
};

TEST(AuthFailures, CountedAcrossKindsUntilTheSecondAnnuls)
{
    struct Case {
        std::string events;
        std::vector<Warning> log; // after the login: the failures in order, then the annulment
        int counter;
    };
    // Right answers neither add to the counter nor reset it. In "RWRRM" the W makes it 1, the two
    // R leave it there, and the M makes it 2, which annuls the login and puts the counter back to
    // 0.
    const Case cases[] = {
        {"W", {kWrong}, 1},
        {"M", {kMissed}, 1},
        {"RRR", {}, 0},
        {"WW", {kWrong, kWrong, kAnnul}, 0},
        {"MM", {kMissed, kMissed, kAnnul}, 0},
        {"WM", {kWrong, kMissed, kAnnul}, 0},
        {"MW", {kMissed, kWrong, kAnnul}, 0},
        {"WRW", {kWrong, kWrong, kAnnul}, 0},
        {"RWRRM", {kWrong, kMissed, kAnnul}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        AuthRig rig;
        rig.setUser(1, user("ivanov", "secret1"));
        rig.start();
        FailureSequence(rig).run(c.events);
        std::vector<std::string> expected;
        for (const Warning event : c.log)
            expected.push_back(logLine(rig, "ivanov", event));
        EXPECT_EQ(rig.warnLines(), expected);
        EXPECT_EQ(rig.shell->state().WrongAnswers[1], c.counter);
        // The annulment, when there is one, is the last event of a case. The check for an empty
        // log comes first because back() on an empty vector is undefined, as "RRR" would have it.
        const bool annulled = !c.log.empty() && c.log.back() == kAnnul;
        EXPECT_EQ(rig.messages.messages,
                  annulled ? std::vector<std::string>{kAnnulled} : std::vector<std::string>{});
        EXPECT_EQ(rig.diskJournal().login(1), annulled ? "" : "ivanov");
        EXPECT_TRUE(rig.messages.errors.empty());
    }
}

TEST(AuthFailures, CountedPerSlot)
{
    AuthRig rig;
    rig.setUser(0, user("ivanov", "secret1"));
    rig.setUser(3, user("petrov", "qwerty"));
    rig.start();
    rig.random.push(1);
    rig.login("ivanov", "secret1");
    rig.answerWrong();
    // Back in and answered right, then gone: nothing of ivanov's is pending when petrov comes.
    rig.random.push(1);
    rig.login("ivanov", "secret1");
    rig.answerRight();
    rig.guarded([&] { rig.shell->Button_logClick(); });
    rig.random.push(1);
    rig.login("petrov", "qwerty");
    rig.answerWrong();
    // One failure each in slots 0 and 3. A counter shared by all users would have reached two here
    // and annulled petrov.
    EXPECT_EQ(rig.shell->state().WrongAnswers, (std::array<int, 4>{1, 0, 0, 1}));
    EXPECT_EQ(rig.warnLines(), (std::vector<std::string>{logLine(rig, "ivanov", kWrong),
                                                         logLine(rig, "petrov", kWrong)}));
    EXPECT_TRUE(rig.messages.messages.empty());
}

TEST(AuthFailures, AnnulmentBlanksTheSlotAndSavesTheJournal)
{
    AuthRig rig;
    User u = user("ivanov", "secret1");
    // Values that differ from one another and rights that are partly "1", so that the checks below
    // can tell fields that were reset from fields that were kept.
    u.ask = {"3", "4", "5"};
    u.rights = {"1", "0", "1", "1", "0"};
    rig.setUser(2, u);
    rig.setUser(0, user("petrov", "qwerty"));
    rig.start();
    const varnel::Journal before = rig.diskJournal();
    FailureSequence(rig).run("W");
    rig.clock.value += 10.0 / 86400; // the annulment's lines read the clock anew
    rig.random.push(1);
    rig.login("ivanov", "secret1");
    rig.answerWrong();

    const varnel::Journal disk = rig.diskJournal();
    EXPECT_EQ(disk.login(2), "");
    EXPECT_EQ(disk.password(2), "");
    EXPECT_EQ(disk.registered(2), "0");
    EXPECT_EQ(disk.passwordExpiry(2), "0");
    for (int letter = 0; letter < 5; ++letter)
        EXPECT_EQ(disk.right(2, letter), "0") << varnel::kWorkingFolders.at(letter);
    // The question numbers and answers survive the annulment; only the login, password,
    // registration, expiry and rights are reset.
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(disk.questionNumber(2, q), u.ask[q]);
        EXPECT_EQ(disk.answer(2, q), u.ans[q]);
    }
    // Other slots untouched.
    EXPECT_EQ(disk.login(0), "petrov");
    EXPECT_EQ(disk.right(0, 0), before.right(0, 0));

    const std::vector<std::string> lines = rig.warnLines();
    // Stops the test here if the count is off, since the next lines index into the vector. The
    // first line was logged before the clock moved and is not compared.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], logLine(rig, "ivanov", kWrong));
    EXPECT_EQ(lines[2], logLine(rig, "ivanov", kAnnul));
    EXPECT_EQ(rig.messages.messages, std::vector<std::string>{kAnnulled});
    EXPECT_EQ(rig.shell->state().WrongAnswers[2], 0);
    // Panes as the wrong answer left them; nothing is pending any more for the annulled user.
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_FALSE(rig.ui.paneVisible(Pane::Auth));
    EXPECT_FALSE(rig.timer.running());

    // The old login no longer opens anything.
    rig.messages.messages.clear();
    // No draw is queued, because a refused login gets no question.
    rig.login("ivanov", "secret1");
    EXPECT_EQ(rig.messages.messages, std::vector<std::string>{"Логин или пароль введены неверно."});
}

TEST(AuthFailures, TheAnnulmentEndsThePendingQuestion)
{
    AuthRig rig;
    rig.setUser(0, user("ivanov", "secret1"));
    rig.start();
    FailureSequence(rig).run("W");
    rig.timer.advance(30000);
    rig.random.push(1);
    rig.login("ivanov", "secret1");
    bool ran = false;
    // Runs while a message box is open, which lets time pass inside the annulment itself. The flag
    // limits the time jump to the first call.
    rig.messages.whileOpen = [&] {
        if (ran)
            return;
        ran = true;
        // The box stays open past the end of the first question's two minutes.
        rig.timer.advance(QuestionTimer::kAnswerPhase);
    };
    rig.answerWrong();

    EXPECT_TRUE(ran);
    EXPECT_EQ(rig.messages.messages, std::vector<std::string>{kAnnulled});
    // No nameless missed answer on the blanked slot, and no failure left for its next user.
    EXPECT_EQ(rig.shell->state().WrongAnswers[0], 0);
    EXPECT_EQ(rig.warnLines(), (std::vector<std::string>{logLine(rig, "ivanov", kWrong),
                                                         logLine(rig, "ivanov", kWrong),
                                                         logLine(rig, "ivanov", kAnnul)}));
    EXPECT_FALSE(rig.timer.running());
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_TRUE(rig.messages.errors.empty());
}

TEST(AuthFailures, FailedSaveStopsTheAnnulmentBeforeItsLine)
{
    AuthRig rig;
    rig.setUser(0, user("ivanov", "secret1"));
    rig.start();
    FailureSequence(rig).run("W");
    // Points the save at a folder that does not exist, after the start has loaded the journal, so
    // that only the annulment's save fails.
    rig.shell->state().JournalPath = "Sh/gone/Journals.xml";
    rig.random.push(1);
    rig.login("ivanov", "secret1");
    rig.answerWrong();

    ASSERT_EQ(rig.messages.errors.size(), 1u);
    EXPECT_TRUE(rig.messages.messages.empty());
    EXPECT_EQ(rig.warnLines().size(), 2u); // both failure lines, no annulment line
    // The counter is cleared and the slot blanked before the save, so both hold although it
    // failed. The log line and the box come after it and are left out.
    EXPECT_EQ(rig.shell->state().WrongAnswers[0], 0);
    // Blanked in memory; the file keeps the user until the next save.
    EXPECT_EQ(rig.journal().login(0), "");
    EXPECT_EQ(rig.diskJournal().login(0), "ivanov");
}

TEST(AuthFailures, LoginsInTheLogCannotForgeLines)
{
    AuthRig rig;
    rig.setUser(0, user("ivanov", "secret1"));
    // Changed in memory after the start, so the login typed below has to contain the same line
    // break to match.
    rig.start();
    // A login with a line break, as a hand-edited journal could hold.
    rig.journal().setLogin(0, "ivanov\n21.12.2026 Admin");
    rig.random.push(1);
    rig.login("ivanov\n21.12.2026 Admin", "secret1");
    rig.answerWrong();
    // The break is logged as a backslash and the letter n, two characters, so the whole event
    // remains one line of the log.
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{testing_support::warnLineAsLogged(
                                   rig.clock.value, kWrong, "ivanov\\n21.12.2026 Admin")});
}

} // namespace

TEST(AuthFailures, TheAdministratorSlotUnderAnotherLoginHasNoCounter)
{
    // A hand-edited journal: the administrator's element holds another login and an expiry, so its
    // login takes the ordinary user's path with slot 4, which has no failure counter.
    AuthRig rig;
    // The file is edited before the start, which reads it.
    rig.editJournalFile("login=\"Admin\"", "login=\"boss\" date_f=\"29.12.2026 12:00:00\"");
    rig.start();
    const std::string journal = rig.journalText();
    rig.random.push(0); // the secret function
    // The second draw is the argument of the secret function.
    rig.random.push(3);
    rig.login("boss", kAdminPassword);
    ASSERT_TRUE(rig.ui.shown(Pane::Auth));
    ASSERT_EQ(rig.shell->state().CurrentSlot, varnel::kAdminSlot);

    rig.answerWrong();
    // WrongAnswers has four elements, indices 0 to 3, so counting for slot 4 is refused by the
    // range check. The error ends the handling before a log line or an annulment, yet the login
    // pane is already back by then.
    EXPECT_EQ(rig.messages.errors, std::vector<std::string>{"Range check error."});
    EXPECT_TRUE(rig.ui.shown(Pane::Login));
    EXPECT_EQ(rig.shell->state().WrongAnswers, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(rig.warnLines().empty());
    EXPECT_EQ(rig.journalText(), journal);

    // A missed answer ends the same way.
    rig.timer.advance(QuestionTimer::kAnswerPhase);
    // The wrong answer did not stop the answer phase, so its expiry still comes and meets the same
    // range check, adding a second error.
    EXPECT_EQ(rig.messages.errors,
              (std::vector<std::string>{"Range check error.", "Range check error."}));
    EXPECT_TRUE(rig.warnLines().empty());
}
