// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/BinaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

int openChecked(const std::filesystem::path& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw ioErrorFromErrno(errno);
    return fd;
}

} // namespace

BinaryFile BinaryFile::openRead(const std::filesystem::path& path)
{
    const int fd = openChecked(path, O_RDONLY);
    return BinaryFile(fd, path);
}

std::optional<BinaryFile> BinaryFile::openReadRegular(const std::filesystem::path& path)
{
    // O_NONBLOCK lets the open of a FIFO return at once; the kind is then read from the open file
    // itself, so nothing can swap the name between the check and the reads.
    BinaryFile file(openChecked(path, O_RDONLY | O_NONBLOCK), path);
    struct stat info {};
    if (::fstat(file.m_fd, &info) != 0)
        throw ioErrorFromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    // Reads of a regular file never wait anyway; the flag goes so the file reads as any other.
    const int flags = ::fcntl(file.m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw ioErrorFromErrno(errno);
    return file;
}

BinaryFile BinaryFile::create(const std::filesystem::path& path)
{
    const int fd = openChecked(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    return BinaryFile(fd, path);
}

BinaryFile BinaryFile::openUpdate(const std::filesystem::path& path)
{
    const int fd = openChecked(path, O_RDWR | O_NOFOLLOW);
    return BinaryFile(fd, path);
}

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

BinaryFile::~BinaryFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t BinaryFile::read(void* buffer, std::size_t n)
{
    if (m_fd < 0)
        throw fileNotOpen();
    // Fills the buffer as far as the file allows, so that a short read means the end of the file.
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(m_fd, out + done, n - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ioErrorFromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t BinaryFile::write(const void* buffer, std::size_t n)
{
    if (m_fd < 0)
        throw fileNotOpen();
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(m_fd, in + done, n - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // A refusal is an error even after part of the block went out: the file is short
            // and the caller must not take it for complete.
            throw ioErrorFromErrno(errno);
        }
        if (put == 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

std::uint64_t BinaryFile::size() const
{
    if (m_fd < 0)
        throw fileNotOpen();
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        throw ioErrorFromErrno(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t BinaryFile::readAt(void* buffer, std::size_t n, std::uint64_t offset)
{
    if (m_fd < 0)
        throw fileNotOpen();
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ioErrorFromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t BinaryFile::writeAt(const void* buffer, std::size_t n, std::uint64_t offset)
{
    if (m_fd < 0)
        throw fileNotOpen();
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(m_fd, in + done, n - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw ioErrorFromErrno(errno);
        }
        if (put == 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

void BinaryFile::truncate(std::uint64_t size)
{
    if (m_fd < 0)
        throw fileNotOpen();
    int rc;
    do {
        rc = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw ioErrorFromErrno(errno);
}

void BinaryFile::sync()
{
    if (m_fd < 0)
        throw fileNotOpen();
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        throw ioErrorFromErrno(errno);
}

void BinaryFile::close()
{
    if (m_fd < 0)
        throw fileNotOpen();
    const int fd = m_fd;
    m_fd = -1;
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR)
        throw ioErrorFromErrno(errno);
}

} // namespace runtime
