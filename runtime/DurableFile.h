// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

namespace runtime {

// Files that must survive a crash at any moment are replaced, never
// rewritten in place: the new content goes to "<name>.new" beside the target, is forced to the
// disk and renamed over the target, so the folder holds either the old file or the new one.

// The name of the file that stands in for `target` while its replacement is being written.
std::filesystem::path pendingName(const std::filesystem::path& target);

// Replaces `target` with `bytes` (mode 0600). Checked: a failure throws InOutError and
// leaves the old target as it was.
void replaceFile(const std::filesystem::path& target, std::string_view bytes);

// Renames `from` over `to` and makes the rename durable. Checked.
void renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Forces a file's content to the disk. Checked.
void syncFile(const std::filesystem::path& path);

// Forces the entries of a folder (renames, deletions) to the disk. Results are ignored.
void syncFolder(const std::filesystem::path& folder) noexcept;

// Creates an empty file in `folder` under a name that collides with nothing there: `stem` and six
// random characters, made exclusively (mkstemp: O_EXCL, mode 0600), so no file or link of the
// person's is ever opened through it. Checked.
std::filesystem::path createScratchFile(const std::filesystem::path& folder, std::string_view stem);

// True when `name` is one that createScratchFile gave for `stem`.
bool isScratchName(std::string_view name, std::string_view stem) noexcept;

// Deletes a file; results are ignored.
void removeQuietly(const std::filesystem::path& path) noexcept;

} // namespace runtime
