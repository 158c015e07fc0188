// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small file system of its own for a test: a tmpfs mounted over a temporary folder in a mount
// namespace private to the test process, so that it vanishes with the process however the test
// ends. Needs root; a test asks unavailable() first and skips with its reason.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "TempDir.h"

namespace small_disk {

// Empty when a small disk can be mounted, else why not.
inline const std::string& unavailable()
{
    static const std::string reason = []() -> std::string {
        if (::geteuid() != 0)
            return "not root: no small file system can be mounted for the disk-full cases";
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        // Mounts made from here on stay in this process's namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        return {};
    }();
    return reason;
}

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error(std::string("mount tmpfs: ") + std::strerror(errno));
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_dir.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::filesystem::path& path() const noexcept { return m_dir.path(); }

    std::size_t freeBytes() const
    {
        struct statvfs info {};
        ::statvfs(path().c_str(), &info);
        return static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
    }

    // Fills the disk up to `leave` bytes free (rounded down to whole pages) with a filler file.
    void fill(std::size_t leave)
    {
        release();
        const std::filesystem::path filler = path() / ".filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::size_t take = freeBytes() > leave ? freeBytes() - leave : 0;
        std::string block(4096, 'f');
        std::size_t done = 0;
        while (done < take) {
            const std::size_t n = std::min(block.size(), take - done);
            const ssize_t put = ::write(fd, block.data(), n);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        ::close(fd);
        m_filled = true;
    }
    void release()
    {
        if (m_filled)
            std::filesystem::remove(path() / ".filler");
        m_filled = false;
    }

private:
    testing_support::TempDir m_dir;
    bool m_mounted = false;
    bool m_filled = false;
};

// Makes TempDir (and so a ShellRig) create its folders on the small disk while it lives.
class TempFoldersOn {
public:
    explicit TempFoldersOn(const std::filesystem::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        m_hadOld = std::getenv("TMPDIR") != nullptr;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFoldersOn()
    {
        if (m_hadOld)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace small_disk
