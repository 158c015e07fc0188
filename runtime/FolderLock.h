// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace runtime {

// An exclusive lock that one process at a time holds on a folder, taken as flock(2) on a lock file
// inside it. The kernel frees the lock when the holder dies, so a killed run never blocks the next
// one. The lock file is created without following a link, mode 0600; release() with removal
// deletes it while still holding the lock, so the folder at rest holds no trace of it.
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
    // Gives the lock up; with `removeFile` the lock file is deleted first. Never fails.
    void release(bool removeFile = false) noexcept;
    bool locked() const noexcept { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};

} // namespace runtime
