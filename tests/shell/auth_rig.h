// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A shell in its working state for the login, answer and question tests: a temporary folder
// with a plain journal, question file and warnings log as start-up leaves them, the fakes, and
// the timer wired to Timer1Timer the way the window wires it (every expiry under the guard).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FakeShellUi.h"
#include "Fakes.h"
#include "ManualQuestionTimer.h"
#include "TempDir.h"
#include "runtime/DateTime.h"
#include "runtime/FolderAttributes.h"
#include "runtime/Messages.h"
#include "runtime/TextFile.h"
#include "shell/Journal.h"
#include "shell/QuestionTimer.h"
#include "shell/ServiceFiles.h"
#include "shell/Shell.h"

namespace auth_test {

// 21.12.2026 12:00:00, the manual clock's default reading; one two-second step of the clock.
constexpr runtime::DateTime kNoon = 46377.5;
constexpr runtime::DateTime kClockStep = 2.0 / 86400.0;
constexpr long double kAngle = 0.5L;

struct User {
    std::string login;
    std::string password;
    std::string date_f = "29.12.2026 12:00:00";
    std::array<std::string, 3> ask{"1", "2", "3"};
    std::array<std::string, 3> ans{"ответ один", "ответ два", "ответ три"};
    std::array<std::string, 5> rights{"1", "1", "1", "1", "1"};
};

// Question numbers 1 to 5 of the question file, and its first line.
const std::vector<std::string> kQuestionLines = {"6",
                                                 "Девичья фамилия матери?",
                                                 "Кличка собаки?",
                                                 "Любимый цвет?",
                                                 "Город рождения?",
                                                 "Первый учитель?"};

class AuthRig {
public:
    AuthRig()
    {
        for (const char* f : varnel::kWorkingFolders)
            std::filesystem::create_directories(dir / f);
        std::filesystem::create_directories(dir / varnel::files::Sh);
        std::string quest;
        for (const std::string& line : kQuestionLines)
            quest += line + "\r\n";
        testing_support::writeFile(dir / varnel::files::Quest, quest);
        testing_support::writeFile(dir / varnel::files::Warn, "");
        writeJournal();
    }

    // Puts a user into a slot of the journal file; call before start().
    void setUser(int slot, const User& user)
    {
        m_users.at(slot) = user;
        writeJournal();
    }
    void setAdmin(const std::string& password, const std::string& dateJ)
    {
        m_adminPassword = password;
        m_adminDateJ = dateJ;
        writeJournal();
    }

    // Replaces the first `from` of the journal file by `to` (a missing attribute, say).
    void editJournalFile(const std::string& from, const std::string& to)
    {
        std::string text = testing_support::readFile(dir / varnel::files::Journal);
        text.replace(text.find(from), from.size(), to);
        testing_support::writeFile(dir / varnel::files::Journal, text);
    }

    // The working state after start-up: journal loaded, log open, folders hidden, counters 0.
    void start()
    {
        shell = std::make_unique<varnel::Shell>(
            ui, timer,
            varnel::ShellServices{clock, random, messages,
                                  [] { return std::string("012345678012345"); }, kAngle,
                                  dir.path()});
        varnel::ShellState& s = shell->state();
        s.JournalPath = varnel::files::Journal;
        s.XMLDocument1.load(dir / varnel::files::Journal);
        s.WarnLog = runtime::TextWriter::append(dir / varnel::files::Warn);
        s.QuestFile = varnel::files::Quest;
        for (const char* f : varnel::kWorkingFolders)
            runtime::setFolderHidden(dir / f);
        runtime::setFolderHidden(dir / varnel::files::Sh);
        timer.setHandler([this] { guarded([this] { shell->Timer1Timer(); }); });
    }

    // A handler as the window runs it: errors end up in the error box.
    template <class Handler>
    void guarded(Handler&& handler)
    {
        runtime::guarded(messages, std::forward<Handler>(handler));
    }

    void login(const std::string& login, const std::string& password)
    {
        ui.setText(varnel::Field::Edit_login, login);
        ui.setText(varnel::Field::MaskEdit_password, password);
        guarded([this] { shell->Button_okClick(); });
    }
    void answer(const std::string& text)
    {
        ui.setText(varnel::Field::Edit_AuA, text);
        guarded([this] { shell->Button_AuOkClick(); });
    }
    void answerRight() { answer(shell->state().ExpectedAnswer); }
    void answerWrong() { answer(shell->state().ExpectedAnswer + "?"); }

    // The warnings log's lines so far, without their line ends.
    std::vector<std::string> warnLines() const
    {
        // An unterminated tail counts too, so a test sees it.
        return testing_support::crlfLines(testing_support::readFile(dir / varnel::files::Warn));
    }
    // A warnings-log line as the shell writes it at the clock's reading.
    std::string line(const std::string& eventText) const
    {
        return runtime::dateTimeToStr(clock.value) + eventText;
    }

    varnel::Journal diskJournal() const
    {
        varnel::Journal journal;
        journal.load(dir / varnel::files::Journal);
        return journal;
    }
    std::string journalText() const
    {
        return testing_support::readFile(dir / varnel::files::Journal);
    }
    varnel::Journal& journal() { return shell->state().XMLDocument1; }

    bool hidden(const char* folder) const { return runtime::isFolderHidden(dir / folder); }

    testing_support::TempDir dir;
    testing_support::FakeShellUi ui;
    testing_support::ManualQuestionTimer timer;
    testing_support::ManualClock clock{kNoon};
    testing_support::ScriptedRandom random;
    testing_support::RecordingMessages messages;
    std::unique_ptr<varnel::Shell> shell;

private:
    static std::string attr(const char* name, const std::string& value)
    {
        std::string escaped;
        for (const char c : value) {
            switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
            }
        }
        return std::string(" ") + name + "=\"" + escaped + "\"";
    }

    void writeJournal() const
    {
        std::string xml = "<Journals>\r\n\t<Users>\r\n";
        for (const User& u : m_users) {
            xml += "\t\t<User" + attr("login", u.login) + attr("password", u.password) +
                   attr("date", "21.12.2026 12:00:00") + attr("date_f", u.date_f) + ">\r\n";
            for (int q = 0; q < 3; ++q)
                xml += "\t\t\t<Q" + attr("Ask", u.ask[q]) + attr("Ans", u.ans[q]) + " />\r\n";
            xml += "\t\t</User>\r\n";
        }
        xml += "\t\t<User" + attr("login", "Admin") + attr("password", m_adminPassword) +
               attr("date_j", m_adminDateJ) + attr("date_k", "31.12.2026") +
               " />\r\n\t</Users>\r\n\t<Rights>\r\n";
        for (const User& u : m_users) {
            xml += "\t\t<R";
            for (int r = 0; r < 5; ++r)
                xml += attr(varnel::kWorkingFolders[r], u.rights[r]);
            xml += " />\r\n";
        }
        xml += "\t</Rights>\r\n</Journals>\r\n";
        testing_support::writeFile(dir / varnel::files::Journal, xml);
    }

    // Slots that hold no user, as provisioning leaves them.
    std::array<User, 4> m_users{
        User{"", "", "0", {"1", "1", "1"}, {"", "", ""}, {"0", "0", "0", "0", "0"}},
        User{"", "", "0", {"1", "1", "1"}, {"", "", ""}, {"0", "0", "0", "0", "0"}},
        User{"", "", "0", {"1", "1", "1"}, {"", "", ""}, {"0", "0", "0", "0", "0"}},
        User{"", "", "0", {"1", "1", "1"}, {"", "", ""}, {"0", "0", "0", "0", "0"}}};
    std::string m_adminPassword = "adminpass";
    std::string m_adminDateJ = "23.12.2026 12:00:00";
};

} // namespace auth_test
