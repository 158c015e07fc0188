// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace runtime {

// An exclusive lock that one process at a time holds on a folder, taken as flock(2) either on the
// folder itself (tryLockFolder: nothing inside the folder can be deleted to break it) or on a lock
// file inside it (tryLock). The kernel frees the lock when the holder dies, so a killed run never
// blocks the next one. A lock file is created without following a link, mode 0600; release() with
// removal deletes it while still holding the lock, so the folder at rest holds no trace of it.
class FolderLock {
public:
    enum class Outcome { Locked, HeldElsewhere };

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Takes the lock on `lockFile` without waiting. HeldElsewhere when another open lock (another
    // process, or another FolderLock of this one) holds it. Throws InOutError when the lock file
    // cannot be opened or created (a missing folder, a link or a folder of that name).
    Outcome tryLock(const std::filesystem::path& lockFile);
    // Takes the lock on the folder itself, opened as a folder, without waiting. HeldElsewhere as
    // above; throws InOutError when `folder` cannot be opened as a folder, a link to a folder
    // included: the folder locked is the one of that name, never one that a link leads to.
    // With a `mark` (1 to kLargestMark) the holder also tells what kind of run it is, for as long
    // as it holds the lock, so that a run that finds the folder held can say who holds it
    // (markOfHolder). The mark is a courtesy: where the system cannot set it, the lock is taken
    // all the same.
    Outcome tryLockFolder(const std::filesystem::path& folder, int mark = 0);
    static constexpr int kLargestMark = 15;
    // The mark of the run that holds the lock on `folder` (another process, or another FolderLock
    // of this one); 0 when nobody holds it, the holder set no mark, or the system cannot tell.
    static int markOfHolder(const std::filesystem::path& folder) noexcept;
    // Gives the lock up; with `removeFile` a lock file is deleted first (a folder stays). Never
    // fails.
    void release(bool removeFile = false) noexcept;
    bool locked() const noexcept { return m_fd >= 0; }

    // The folder that tryLockFolder holds, and `name` inside it, as paths that the kernel resolves
    // through the held descriptor (heldFolderPath): they reach the locked folder wherever it has
    // been moved or renamed since, and never another folder that has come to stand under its old
    // name. Only while locked().
    std::filesystem::path folder() const;
    std::filesystem::path entry(const std::filesystem::path& name) const;

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};

// The folder open on `folderFd` as a path: /proc/self/fd/N, which the kernel resolves through the
// descriptor itself. A name below it is looked up in that very folder, so every call that takes a
// path (an open, a rename, a removal, a listing) works in the folder that was opened, as openat,
// renameat and unlinkat do with the descriptor, whatever became of the folder's name meanwhile.
std::filesystem::path heldFolderPath(int folderFd);

} // namespace runtime
