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
    // above; throws InOutError when `folder` cannot be opened as a folder.
    Outcome tryLockFolder(const std::filesystem::path& folder);
    // Gives the lock up; with `removeFile` a lock file is deleted first (a folder stays). Never
    // fails.
    void release(bool removeFile = false) noexcept;
    bool locked() const noexcept { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};

} // namespace runtime
