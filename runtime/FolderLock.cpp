// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

// Takes the exclusive lock on an open file or folder without waiting. False when another open
// lock holds it, and then `fd` is closed; any other failure closes it and throws.
bool lockOrClose(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return true;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return false;
    throw ioErrorFromErrno(err);
}

} // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

FolderLock::~FolderLock()
{
    release();
}

FolderLock::Outcome FolderLock::tryLock(const std::filesystem::path& lockFile)
{
    release();
    for (;;) {
        // O_NONBLOCK: a FIFO of that name must not hang the start; it is refused below.
        int fd;
        do {
            fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            throw ioErrorFromErrno(errno);
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            throw fileAccessDenied();
        }
        if (!lockOrClose(fd))
            return Outcome::HeldElsewhere;
        // The holder before us may have deleted the file between our open and our lock: then
        // the lock is on a file nobody else will ever open, and the one under the name counts.
        struct stat named {};
        if (::lstat(lockFile.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            m_fd = fd;
            m_path = lockFile;
            return Outcome::Locked;
        }
        ::close(fd);
    }
}

namespace {

// A mark is a shared lock of the open file description (an OFD lock, which no close of another
// descriptor of the folder gives up and which leaves the flock alone) on one byte of the folder:
// the byte at the mark's number.
struct flock markRange(short type, int from, int length)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = from;
    range.l_len = length;
    return range;
}

} // namespace

int FolderLock::markOfHolder(const std::filesystem::path& folder) noexcept
{
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;
    struct flock probe = markRange(F_WRLCK, 1, kLargestMark);
    const bool told = ::fcntl(fd, F_OFD_GETLK, &probe) == 0;
    ::close(fd);
    if (!told || probe.l_type == F_UNLCK || probe.l_start < 1 || probe.l_start > kLargestMark)
        return 0;
    return static_cast<int>(probe.l_start);
}

FolderLock::Outcome FolderLock::tryLockFolder(const std::filesystem::path& folder, int mark)
{
    release();
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw ioErrorFromErrno(errno);
    if (!lockOrClose(fd))
        return Outcome::HeldElsewhere;
    if (mark >= 1 && mark <= kLargestMark) {
        struct flock range = markRange(F_RDLCK, mark, 1);
        ::fcntl(fd, F_OFD_SETLK, &range);
    }
    m_fd = fd;
    m_path.clear(); // nothing to remove on release
    return Outcome::Locked;
}

std::filesystem::path FolderLock::folder() const
{
    if (m_fd < 0)
        throw fileNotOpen();
    return heldFolderPath(m_fd);
}

std::filesystem::path FolderLock::entry(const std::filesystem::path& name) const
{
    return folder() / name;
}

std::filesystem::path heldFolderPath(int folderFd)
{
    return std::filesystem::path("/proc/self/fd") / std::to_string(folderFd);
}

void FolderLock::release(bool removeFile) noexcept
{
    if (m_fd < 0)
        return;
    if (removeFile && !m_path.empty())
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace runtime
