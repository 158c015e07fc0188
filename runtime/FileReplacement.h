// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace runtime {

// A new version of a file, written beside it and put in its place only once it is complete, so
// that the folder holds either the old file or the new one, never half of either. The work file
// is made exclusively (no file or link of that name is ever opened through it) under a hidden
// name of its own that does not depend on the target's name, so any name the file system takes
// for the target also works for the work. Until commit() the work file is the caller's to write
// by its path(); a replacement that is not committed (an error, a cancel) removes it.
//
// Only this class knows what a work file is called: removeLeftovers() is the one sweep for what
// killed runs left behind, also under the names that earlier versions gave their work files.
class FileReplacement {
public:
    struct Options {
        // A target that exists keeps its permissions; otherwise the new version gets `newMode`.
        bool keepMode = false;
        mode_t newMode = 0600;
        // Holds an flock(2) lock on the work file while it lives, so that a sweep in a folder that
        // other runs share can tell a living run's work file from one that a killed run left.
        bool lock = false;
    };

    explicit FileReplacement(std::filesystem::path target);
    FileReplacement(std::filesystem::path target, Options options);
    // Removes the work file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The work file, to be written by name. Empty once committed.
    const std::filesystem::path& path() const noexcept { return m_path; }
    const std::filesystem::path& target() const noexcept { return m_target; }

    // Gives the work file its mode, forces it to the disk and renames it over the target, durably.
    // Through the name: a writer may have replaced the work file by a file of its own. Checked.
    void commit();

    // How far other runs may work in a folder that is swept.
    enum class Sharing {
        // One writer at a time, the caller (the shell's service folder, which its lock holds; the
        // folder of the list of hidden folders): a work file that nobody holds locked is dead,
        // however young.
        Owned,
        // Other runs may work there: a work file goes once nobody holds it locked and it has not
        // changed for a minute, so that a file just made, not yet locked, is never taken for dead.
        Shared,
    };
    // Removes the work files that runs which died left in `folder`. Only regular files under a
    // work file's name; a person's files, links and folders are never touched. Results are ignored.
    static void removeLeftovers(const std::filesystem::path& folder, Sharing sharing) noexcept;

    // True for a name that this class gives its work files.
    static bool isWorkFileName(std::string_view name) noexcept;
    // The name a work file has whose six unique characters are `unique` (tests make leftovers).
    static std::string workFileName(std::string_view unique);

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    mode_t m_mode = 0600;
    int m_fd = -1;
};

// Replaces `target` with `bytes` through a FileReplacement (mode 0600). Checked: a failure throws
// InOutError and leaves the old target as it was.
void replaceFile(const std::filesystem::path& target, std::string_view bytes);

} // namespace runtime
