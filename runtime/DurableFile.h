// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace runtime {

// The steps of making changes durable. Files that must survive a crash at any moment are
// replaced, never rewritten in place: see FileReplacement.

// Renames `from` over `to` and makes the rename durable. Checked.
void renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Forces a file's content to the disk. Checked.
void syncFile(const std::filesystem::path& path);

// Forces the entries of a folder (renames, deletions) to the disk. Results are ignored.
void syncFolder(const std::filesystem::path& folder) noexcept;

// Deletes a file; results are ignored.
void removeQuietly(const std::filesystem::path& path) noexcept;

} // namespace runtime
