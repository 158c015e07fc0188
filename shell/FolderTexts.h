// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace varnel {

// What the shell and varnel-init's commands say, in the same words, about a working folder they
// will not work on.

// A symbolic link where the service folder `sh` stands: a run works on the folder that it locks,
// and a link would let that be another folder than the one the link shows the next time.
std::string symlinkedServiceFolderText(const std::filesystem::path& sh);

// What stands under a name that is in the way ("файл", "именованный канал (FIFO)", ...).
std::string entryKindText(const std::filesystem::path& path);

// Who holds a service folder's run lock. Each holds it with its mark (runtime::FolderLock), so
// that a run that finds the folder held can say who holds it.
enum class FolderHolder {
    Unknown = 0, // no mark: the system cannot tell, or an older program holds it
    Shell = 1,   // a running shell
    Tool = 2,    // varnel-init: a provisioning, --verify or --reset-admin
};
// The holder of the lock on the service folder `sh`.
FolderHolder folderHolder(const std::filesystem::path& sh);

// The shell's box for a start that found its service folder held by `holder`.
std::string startRefusedText(FolderHolder holder);
// varnel-init's refusal of the working folder `dir`, whose service folder `holder` holds; in the
// middle of a sentence (it follows "varnel-init: ").
std::string commandRefusedText(FolderHolder holder, const std::filesystem::path& dir);

} // namespace varnel
