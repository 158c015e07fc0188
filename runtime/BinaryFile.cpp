// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/BinaryFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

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

// One read or write of `n` bytes through `step`, repeated until all are done or the file gives
// no more (a short count means the end of the file, or a device that takes no more); an
// interrupted call is repeated, any other failure throws the run time's error for it.
template <class Byte, class Step>
std::size_t transfer(int fd, Byte* buffer, std::size_t n, Step step)
{
    if (fd < 0)
        throw fileNotOpen();
    std::size_t done = 0;
    while (done < n) {
        const ssize_t moved = step(fd, buffer + done, n - done);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            throw ioErrorFromErrno(errno);
        }
        if (moved == 0)
            break;
        done += static_cast<std::size_t>(moved);
    }
    return done;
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

BinaryFile BinaryFile::adopt(int fd, std::filesystem::path path) noexcept
{
    return BinaryFile(fd, std::move(path));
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
    // Fills the buffer as far as the file allows, so that a short read means the end of the file.
    return transfer(m_fd, static_cast<char*>(buffer), n,
                    [](int fd, char* at, std::size_t left) { return ::read(fd, at, left); });
}

std::size_t BinaryFile::write(const void* buffer, std::size_t n)
{
    // A refusal is an error even after part of the block went out: the file is short and the
    // caller must not take it for complete.
    return transfer(m_fd, static_cast<const char*>(buffer), n,
                    [](int fd, const char* at, std::size_t left) { return ::write(fd, at, left); });
}

void BinaryFile::writeAll(const void* buffer, std::size_t n)
{
    if (write(buffer, n) != n)
        throw diskFull();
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
    auto* start = static_cast<char*>(buffer);
    return transfer(m_fd, start, n, [&](int fd, char* at, std::size_t left) {
        return ::pread(fd, at, left,
                       static_cast<off_t>(offset + static_cast<std::uint64_t>(at - start)));
    });
}

std::size_t BinaryFile::writeAt(const void* buffer, std::size_t n, std::uint64_t offset)
{
    const auto* start = static_cast<const char*>(buffer);
    return transfer(m_fd, start, n, [&](int fd, const char* at, std::size_t left) {
        return ::pwrite(fd, at, left,
                        static_cast<off_t>(offset + static_cast<std::uint64_t>(at - start)));
    });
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

namespace {

// The open of a file of the person's or a service file: never waiting for a FIFO's writer, and
// never through a link unless `followLinks`. -1 with `outcome` and `error` set when it fails.
int openNoWait(const std::filesystem::path& path, bool followLinks, WholeFile::Outcome& outcome,
               int& error)
{
    using Outcome = WholeFile::Outcome;
    int fd;
    do {
        fd = ::open(path.c_str(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        outcome = error == ENOENT  ? Outcome::Missing
                  : error == ELOOP ? Outcome::Link
                                   : Outcome::OpenFailed;
    }
    return fd;
}

} // namespace

RegularFile openRegularNoFollow(const std::filesystem::path& path)
{
    RegularFile opened;
    const int fd = openNoWait(path, false, opened.outcome, opened.error);
    if (fd < 0)
        return opened;
    BinaryFile file(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        opened.outcome = WholeFile::Outcome::ReadFailed;
        opened.error = errno;
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        opened.outcome = WholeFile::Outcome::NotRegular;
        return opened;
    }
    opened.outcome = WholeFile::Outcome::Read;
    opened.file.emplace(std::move(file));
    return opened;
}

WholeFile readWholeRegular(const std::filesystem::path& path, std::uint64_t limit,
                           WholeFileReach reach)
{
    using Outcome = WholeFile::Outcome;
    WholeFile whole;
    const int fd = openNoWait(path, reach.followLinks, whole.outcome, whole.error);
    if (fd < 0)
        return whole;
    char chunk[4096];
    const auto fail = [&](Outcome outcome, int error) {
        ::close(fd);
        secureWipe(whole.bytes);
        secureWipe(chunk, sizeof chunk);
        whole.outcome = outcome;
        whole.error = error;
        return whole;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(Outcome::ReadFailed, errno);
    const bool pipe = S_ISFIFO(info.st_mode);
    if (!S_ISREG(info.st_mode) && !(pipe && reach.acceptPipe))
        return fail(Outcome::NotRegular, 0);
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return fail(Outcome::TooLarge, 0);
    if (pipe) {
        // The open did not wait; the reads do, until the writer has written all or closed. A
        // FIFO that no writer holds open reads as empty.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return fail(Outcome::ReadFailed, errno);
    }
    // Room for the whole file at once: no copy of a secret is left behind by a reallocation. A
    // pipe tells no size: room for the most it may hold.
    whole.bytes.reserve(static_cast<std::size_t>(pipe ? limit + 1 : info.st_size));
    for (;;) {
        // Never more than one byte past the limit, so the room reserved is never outgrown.
        const std::uint64_t room = limit + 1 - whole.bytes.size();
        const ssize_t got = ::read(fd, chunk, std::min<std::uint64_t>(sizeof chunk, room));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(Outcome::ReadFailed, errno);
        if (got == 0)
            break;
        whole.bytes.append(chunk, static_cast<std::size_t>(got));
        if (whole.bytes.size() > limit)
            return fail(Outcome::TooLarge, 0); // it grew while being read
    }
    secureWipe(chunk, sizeof chunk);
    ::close(fd);
    whole.outcome = Outcome::Read;
    return whole;
}

} // namespace runtime
