// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A provisioned service folder of the tests, the services a shell is built with over it, the
// edits of its sealed journal that a test makes between two runs, and the base of the shell rigs.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Fakes.h"
#include "ShellConstants.h"
#include "TempDir.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/Clock.h"
#include "runtime/Convert.h"
#include "runtime/DateTime.h"
#include "runtime/Messages.h"
#include "runtime/Random.h"
#include "shell/Journal.h"
#include "shell/Provisioning.h"
#include "shell/Rules.h"
#include "shell/ServiceFiles.h"
#include "shell/Shell.h"

namespace testing_support {

// Provisions the service folder in `workDir` with the administrator password, the key digits and
// the provisioning time of every test folder, and its questions unless the test names others.
inline void provisionFolder(const std::filesystem::path& workDir,
                            const std::vector<std::string>& questions = kQuestions)
{
    varnel::provision(workDir, {kAdminPassword, questions, kKeyDigits, kProvisionedAt});
}

// The lines provisioning writes to the question file of a test folder: the first line (the
// number of questions plus one), then the questions; line k is question number k.
inline std::vector<std::string> questFileLines()
{
    std::vector<std::string> lines{std::to_string(kQuestions.size() + 1)};
    lines.insert(lines.end(), kQuestions.begin(), kQuestions.end());
    return lines;
}

// The services of a shell over the folder in `workDir`: the test's fakes, the secret angle, and
// a key source that draws `drawn` (kDrawnKeyDigits unless the test needs another).
inline varnel::ShellServices shellServices(
    runtime::Clock& clock, runtime::Random& random, runtime::Messages& messages,
    const std::filesystem::path& workDir,
    std::function<std::string()> drawn = [] { return std::string(kDrawnKeyDigits); })
{
    return varnel::ShellServices{
        {clock, random, messages, std::move(drawn)}, kSecretAngle, workDir};
}

// The administrator key of a test folder, as the cipher takes it.
inline std::int64_t folderKey()
{
    return runtime::strToInt64(kKeyDigits);
}

// The plain journal of the folder at rest in `workDir`, exactly as it was sealed.
inline std::string sealedJournalText(const std::filesystem::path& workDir,
                                     std::int64_t key = folderKey())
{
    const std::filesystem::path plain = workDir / "unsealed.xml";
    cipher::unsealTrimmed(key, 0, workDir / varnel::files::JournalSealed, plain);
    std::string text = readFile(plain);
    std::filesystem::remove(plain);
    // Unsealing keeps the filler blanks, and drops the line end of a text that needed none.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.ends_with("\r\n"))
        text += "\r\n";
    return text;
}

// Replaces the sealed journal of the folder in `workDir` and its signature by `text` sealed under
// `key`, as a shutdown would have left them.
inline void sealJournal(const std::filesystem::path& workDir, const std::string& text,
                        std::int64_t key = folderKey())
{
    const std::filesystem::path plain = workDir / "plain.xml";
    writeFile(plain, text);
    cipher::seal(key, varnel::kShellChain, plain, workDir / varnel::files::JournalSealed,
                 workDir / varnel::files::JournalSignature);
    std::filesystem::remove(plain);
}

// `text` with its first `from` replaced by `to`; a `from` it does not hold is the test's error.
inline std::string replacedOnce(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("no " + from);
    return text.replace(at, from.size(), to);
}

// Seals the journal of the folder at rest in `workDir` again with its first `from` replaced by
// `to`, its signature matching: the next start-up reads the edited journal as its own.
inline void editSealedJournal(const std::filesystem::path& workDir, const std::string& from,
                              const std::string& to)
{
    sealJournal(workDir, replacedOnce(sealedJournalText(workDir), from, to));
}

// A user slot as a test fills it through the journal's accessors.
struct UserEntry {
    std::string login;
    std::string password;
    std::string registered;
    std::string passwordExpiry;
    // Question numbers and answers of the three control questions.
    std::array<std::string, varnel::kQuestionsPerUser> asks{"1", "2", "3"};
    std::array<std::string, varnel::kQuestionsPerUser> answers;
    // The rights A to E, each "0" or "1".
    std::array<std::string, varnel::kWorkingFolders.size()> rights{"1", "1", "1", "1", "1"};
};

// Writes `user` into `slot` of `journal` (in memory; the caller saves it).
inline void fillUserSlot(varnel::Journal& journal, int slot, const UserEntry& user)
{
    journal.setLogin(slot, user.login);
    journal.setPassword(slot, user.password);
    journal.setRegistered(slot, user.registered);
    journal.setPasswordExpiry(slot, user.passwordExpiry);
    for (int q = 0; q < varnel::kQuestionsPerUser; ++q) {
        journal.setQuestionNumber(slot, q, user.asks.at(q));
        journal.setAnswer(slot, q, user.answers.at(q));
    }
    for (std::size_t letter = 0; letter < user.rights.size(); ++letter)
        journal.setRight(slot, static_cast<int>(letter), user.rights[letter]);
}

// The working folder of a shell rig in a temporary directory, provisioned as every test folder
// (unless told otherwise), and the fakes that a shell or its window runs on over it. The rigs of
// the shell's logic and of its window add the shell or the window on top.
class ShellFolderRig {
public:
    explicit ShellFolderRig(runtime::DateTime now = kProvisionedAt, bool provisioned = true)
        : clock(now)
    {
        if (provisioned)
            provisionFolder(dir.path());
    }

    std::filesystem::path at(const std::filesystem::path& relative) const { return dir / relative; }

    // The services of a shell over the folder, drawing `drawn` at a key rotation.
    varnel::ShellServices folderServices(std::function<std::string()> drawn = [] {
        return std::string(kDrawnKeyDigits);
    })
    {
        return shellServices(clock, random, messages, dir.path(), std::move(drawn));
    }

    TempDir dir;
    ManualClock clock;
    ScriptedRandom random;
    RecordingMessages messages;
};

} // namespace testing_support
