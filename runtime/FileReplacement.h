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
// for the target also works for the work. Besides its name, a work file bears a mark of its own
// (see FileReplacement.cpp), so that a sweep can tell a file this class made from a person's file
// that merely has a name of that form. Until commit() the work file is the
// caller's to write by its path(); a replacement that is not committed (an error, a cancel)
// removes it.
//
// A target that is neither absent, nor a regular file, nor a link to one (a link to a device, a
// FIFO, a folder) is refused, unless the caller owns the name: see isUsableOutputTarget().
//
// Only this class and ScratchFile (both made in FileReplacement.cpp) know what a work file is
// called: removeLeftovers() is the one sweep for what killed runs left behind.
class FileReplacement {
public:
    struct Options {
        // A target that is a regular file keeps its permissions; a new one, or one that a link
        // stands in place of, gets `newMode`. A link's target never lends its mode.
        bool keepMode = false;
        mode_t newMode = 0600;
        // Holds an flock(2) lock on the work file while it lives, so that a sweep in a folder that
        // other runs share can tell a living run's work file from one that a killed run left.
        bool lock = false;
        // Lower-case letters that mark the work files of one kind of replacement, so that a sweep
        // can be limited to that kind (removeLeftovers with the same tag). Empty: untagged.
        std::string_view tag = {};
        // The target's name belongs to the caller alone (a service file in the folder that its
        // lock holds): whatever stands there, a link to a device included, is replaced by the
        // rename, never written through, instead of being refused.
        bool replaceAnyEntry = false;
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
    // Removes the work files with `tag` that runs which died left in `folder`: only a regular
    // file under a work file's name that bears a work file's mark, so never a person's file, a
    // link or a folder, whatever its name. Results are ignored.
    static void removeLeftovers(const std::filesystem::path& folder, Sharing sharing,
                                std::string_view tag = {}) noexcept;

    // True for a name of the form that this class gives its work files (with any tag).
    static bool isWorkFileName(std::string_view name) noexcept;

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    mode_t m_mode = 0600;
    int m_fd = -1;
};

// False for a target that a FileReplacement refuses: an entry that is not a regular file nor a
// link to one or to nothing (a folder, a FIFO, a device, a link to any of those). Lets a caller
// refuse such an output with its own message before any work starts.
bool isUsableOutputTarget(const std::filesystem::path& target) noexcept;

// Replaces `target` with `bytes` through a FileReplacement (mode 0600 unless `options` say
// otherwise). Checked: a failure throws InOutError and leaves the old target as it was.
void replaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const FileReplacement::Options& options = {});

} // namespace runtime
