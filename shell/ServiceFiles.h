// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "Steps.h"
#include "cipher/Des.h"

namespace varnel {

// The service folder and its files, with the letter case under which the shell writes them.
namespace files {
inline const std::filesystem::path Sh = "Sh";
inline const std::filesystem::path Journal = "Sh/Journals.xml";
inline const std::filesystem::path JournalSealed = "Sh/JournalsZ";
inline const std::filesystem::path JournalSignature = "Sh/JournalsS";
inline const std::filesystem::path Quest = "Sh/Quest.txt";
inline const std::filesystem::path QuestSealed = "Sh/QuestZ";
inline const std::filesystem::path QuestSignature = "Sh/QuestS";
inline const std::filesystem::path Warn = "Sh/Warn.txt";
inline const std::filesystem::path WarnSealed = "Sh/WarnZ";
inline const std::filesystem::path WarnSignature = "Sh/warnS";
// A file's next signature while a change of the file is put in place: with the stored one, a run
// or a command killed half-way through the change still leaves a signature that the file there
// matches (ServiceFolder.h, putInPlaceSigned).
inline const std::filesystem::path JournalPendingSignature = "Sh/JournalsP";
inline const std::filesystem::path QuestPendingSignature = "Sh/QuestP";
inline const std::filesystem::path WarnPendingSignature = "Sh/warnP";
inline const std::filesystem::path Key = "Sh/key";
} // namespace files

// The folder in which the file-system clock (runtime::FileClock) of a run on the folder `root`
// makes its probe file: the service folder, never `root` itself, where the person's own files
// are. `serviceFolder` is the service folder's name in `root` where it is not yet in its place (a
// provisioning's stage, which becomes Sh).
inline std::filesystem::path clockFolder(const std::filesystem::path& root,
                                         const std::filesystem::path& serviceFolder = files::Sh)
{
    return root / serviceFolder;
}

// A service file that is sealed at rest: its plain form through a run, its sealed form and its
// signature, and the steps that name an error while it is unsealed or sealed.
struct ServiceFile {
    const std::filesystem::path& plain;
    const std::filesystem::path& sealed;
    const std::filesystem::path& signature;
    const std::filesystem::path& pending; // the next signature while a change is put in place
    const char* unsealStep;
    const char* sealStep;
};

// The positions in kServiceFiles.
enum ServiceFileIndex : int { kJournalFile = 0, kQuestFile = 1, kWarnFile = 2 };

// The sealed service files, in the order of unsealing at start-up.
inline constexpr std::array<ServiceFile, 3> kServiceFiles = {{
    {files::Journal, files::JournalSealed, files::JournalSignature, files::JournalPendingSignature,
     steps::kUnsealJournal, steps::kSealJournal},
    {files::Quest, files::QuestSealed, files::QuestSignature, files::QuestPendingSignature,
     steps::kUnsealQuest, steps::kSealQuest},
    {files::Warn, files::WarnSealed, files::WarnSignature, files::WarnPendingSignature,
     steps::kUnsealWarn, steps::kSealWarn},
}};

// A service file larger than this is no file of the shell's: it is not read into memory.
inline constexpr std::size_t kLargestServiceFile = std::size_t{1} << 30;

// The key file's first line is the administrator key, at most 20 characters
// ("-9223372036854775808"); a longer first line is no key, and is not read into memory.
inline constexpr std::size_t kKeyLineLimit = 64;

// The shell's initial chaining value for the signatures of its service files.
inline constexpr cipher::Block kShellChain = {0x56, 0x61, 0x72, 0x6E, 0x65, 0x6C, 0x2E, 0x53};

} // namespace varnel
