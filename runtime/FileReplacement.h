// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace runtime {

class BinaryFile;

// A new version of a file, written beside it and put in its place only once it is complete, so
// that the folder holds either the old file or the new one, never half of either.
//
// The work file has no name until commit(): it is made unnamed (O_TMPFILE) in the target's
// folder, owner-only, and written through its descriptor (open()). A run that dies before the
// commit leaves nothing behind, whatever it wrote. The commit goes through the descriptor as
// well: the file gets its final mode by fchmod and is linked into the folder from the descriptor
// (straight under the target's name when there is none yet, else under a fresh hidden name that is
// then renamed over the target), so no name that someone else may have replaced meanwhile is
// ever followed, chmod-ed or put in place. Between that link and the rename, two calls, the file
// bears the fresh name with mode 0600 and a work file's mark.
//
// Where the file system has no unnamed files, the work file is made under a hidden name of its
// own, exclusively (no file or link of that name is ever opened) and with mode 0600 from the open
// on, so that a run killed at any moment leaves nothing that others can read; the commit still
// links the file from its descriptor. Besides its name such a file bears a mark of its own (see
// FileReplacement.cpp), so that a sweep can tell a file this class made from a person's file that
// merely has a name of that form. A replacement that is not committed (an error, a cancel) removes
// what it made.
//
// A target that is neither absent, nor a regular file, nor a link to one (a link to a device, a
// FIFO, a folder) is refused, unless the caller owns the name: see isUsableOutputTarget().
//
// Only this class knows what a work file is called (a ScratchFile is made through it):
// removeLeftovers() is the one sweep for what killed runs left behind.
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
    // The entry `name` of the folder open on the descriptor `folder` (which the caller keeps; the
    // replacement holds a duplicate of its own): every step works relative to that folder, so a
    // rename of it, or of a folder above it, moves nothing of the work elsewhere. `name` is one
    // entry, without a separator.
    FileReplacement(int folder, std::string name);
    FileReplacement(int folder, std::string name, Options options);
    // Removes the work file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The work file, open for reading and writing at its start: a descriptor of its own onto
    // the one work file, so that closing it (checked, as any BinaryFile) leaves the replacement's
    // own. The work file is empty when the replacement is made. Checked.
    BinaryFile open();

    // For a writer that can only work by name: gives the work file a hidden name of its own now
    // (a work file's name and mark, locked as the options say) and returns it. The writer may put
    // a file of its own under that name (a trim that replaces it); the commit then puts whatever
    // regular file stands there in place, never a link. A replacement whose path() was never
    // asked for stays unnamed to the end. Empty once committed.
    const std::filesystem::path& path();
    // The target as given (relative to the folder's descriptor for the folder form).
    const std::filesystem::path& target() const noexcept { return m_target; }
    // The one name the work file may bear before it stands under the target's: the fresh name of
    // the commit's link, or the name it has all along where it has one. What a signal handler
    // removes; removing it when nothing stands there is harmless. For the folder form it is
    // reached through the folder's descriptor (/proc/self/fd/N/...), as path() is, and holds
    // while the replacement lives.
    const std::filesystem::path& pendingPath() const noexcept { return m_pending; }

    // Forces the work file to the disk, links it into the folder from its descriptor and renames
    // it over the target, durably, and gives it its mode. Checked.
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

    // For the tests: every replacement of this process makes its work file as on a file system
    // without unnamed files.
    static void useNamedWorkFiles(bool named) noexcept;

private:
    friend class ScratchFile;
    // An untagged work file under a name of its own in the folder open on `dir`, which the caller
    // keeps: made exclusively, mode 0600 with the mark, locked, and named after its inode. Returns
    // its descriptor and sets `entry`; a failure throws InOutError. What a ScratchFile is.
    static int makeScratch(int dir, std::string& entry);

    void make(const Options& options);
    std::string drawName() const;
    void commitByName();

    std::filesystem::path m_target;
    int m_dir = -1;        // the target's folder, for every step of the work
    std::string m_name;    // the target's entry in that folder
    std::string m_tag;     // the tag of the work file's names
    std::string m_named;   // the entry that the work file bears now; empty while it is unnamed
    bool m_byName = false; // path() was given out: the commit takes what stands there
    std::filesystem::path m_path; // path() once given out
    std::filesystem::path m_pending;
    std::filesystem::path m_folder; // the folder as a path, for pendingPath() and path()
    mode_t m_mode = 0600;
    int m_fd = -1;
    bool m_done = false;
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
