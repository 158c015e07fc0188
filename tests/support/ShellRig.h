// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FakeShellUi.h"
#include "Fakes.h"
#include "ManualQuestionTimer.h"
#include "ShellConstants.h"
#include "ShellFolder.h"
#include "TempDir.h"
#include "WarnLog.h"
#include "cipher/SealedFile.h"
#include "runtime/DateTime.h"
#include "runtime/FileReplacement.h"
#include "runtime/Random.h"
#include "runtime/TextFile.h"
#include "shell/Provisioning.h"
#include "shell/Shell.h"

namespace testing_support {

// The files of the service folder between two runs, and in a run.
inline const std::set<std::string> kAtRestFiles = {"JournalsZ", "JournalsS", "QuestZ", "QuestS",
                                                   "WarnZ",     "warnS",     "key"};
// In a run the folder holds the plain files and the signatures; the run's lock is on the folder.
inline const std::set<std::string> kInRunFiles = {
    "Journals.xml", "Quest.txt", "Warn.txt", "JournalsS", "QuestS", "warnS", "key"};

// The message of the error that `f` ends with, "<no error>" when it ends without one.
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// A provisioned service folder in a temporary working directory (ShellFolderRig) and a shell
// built on fakes over it. Construct, then start() to run the start-up; the journal helpers need a
// started shell.
class ShellRig : public ShellFolderRig {
public:
    explicit ShellRig(runtime::DateTime now = kProvisionedAt, bool provisioned = true)
        : ShellFolderRig(now, provisioned), shell(ui, timer, services())
    {
    }

    void start() { shell.FormCreate(); }
    void close() { shell.FormClose(); }

    // The journal document of the run.
    varnel::Journal& journal() { return shell.state().XMLDocument1; }
    // Saves the journal through the shell's own save: with its signature beside it, so that a
    // run killed afterwards leaves a journal that matches its signature.
    void saveJournal() { shell.saveJournal(); }
    // The journal as it stands on disk.
    varnel::Journal journalOnDisk() const
    {
        varnel::Journal saved;
        saved.load(at(varnel::files::Journal));
        return saved;
    }

    // As many lines of the plain question file (in a run), each read as the shell reads a
    // question.
    std::vector<std::string> questLines() const
    {
        std::vector<std::string> lines;
        for (int index = 0; index < static_cast<int>(questFileLines().size()); ++index)
            lines.push_back(textLineAt(at(varnel::files::Quest), index));
        return lines;
    }

    // The lines of the plain warnings log (in a run).
    std::vector<std::string> warnLines() const { return warnLinesIn(dir.path()); }

    // How many lines of the warnings log contain `text`.
    int warnLinesWith(const std::string& text) const
    {
        int count = 0;
        for (const auto& line : warnLines())
            count += line.find(text) != std::string::npos;
        return count;
    }

    // Fills a user slot directly in the journal and saves it: registered now, the password valid
    // for ten years, rights as a text of five "0"/"1" (A to E), answers to control questions
    // `asks` (question numbers).
    void registerUser(int slot, const std::string& login, const std::string& password,
                      const std::string& rights, const std::array<std::string, 3>& answers,
                      const std::array<int, 3>& asks = {1, 2, 3})
    {
        UserEntry user{.login = login,
                       .password = password,
                       .registered = runtime::dateTimeToStr(clock.value),
                       .passwordExpiry = runtime::dateTimeToStr(clock.value + 3650),
                       .answers = answers};
        for (int q = 0; q < varnel::kQuestionsPerUser; ++q)
            user.asks.at(q) = std::to_string(asks.at(q));
        for (std::size_t letter = 0; letter < user.rights.size(); ++letter)
            user.rights[letter] = std::string(1, rights.at(letter));
        fillUserSlot(journal(), slot, user);
        saveJournal();
    }

    FakeShellUi ui;
    testing_support::ManualQuestionTimer timer;
    // The keys handed out at key rotations, in order; a fixed one once they run out.
    std::deque<std::string> newKeys;
    int keysDrawn = 0;
    varnel::Shell shell;

    // The services of `shell`, for another run of the shell over the same folder.
    varnel::ShellServices services()
    {
        return folderServices([this] {
            ++keysDrawn;
            if (newKeys.empty())
                return std::string(kDrawnKeyDigits);
            std::string key = newKeys.front();
            newKeys.pop_front();
            return key;
        });
    }
};

} // namespace testing_support
