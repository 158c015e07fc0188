// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace runtime {

struct RegularFile;

// A file read or written in blocks with a count of bytes done. Every open, read, write and close is
// checked: a failure throws InOutError. The destructor closes without a check.
class BinaryFile {
public:
    // Opens an existing file for reading only.
    static BinaryFile openRead(const std::filesystem::path& path);
    // Opens an existing file for reading only if it is a regular file, without ever waiting in the
    // open (a FIFO with no writer, a device); nothing for a folder, a FIFO, a device or a socket.
    static std::optional<BinaryFile> openReadRegular(const std::filesystem::path& path);
    // Creates a file, or empties an existing one, for writing. New files get mode 0600. A link of
    // that name is never followed: it is "File access denied".
    static BinaryFile create(const std::filesystem::path& path);
    // Opens an existing file for reading and writing in place, at given offsets. A link of that
    // name is never followed: it is "File access denied".
    static BinaryFile openUpdate(const std::filesystem::path& path);
    // Takes over the open descriptor `fd`; `path` is the name that its errors are shown under.
    static BinaryFile adopt(int fd, std::filesystem::path path) noexcept;

    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    ~BinaryFile();

    // Reads up to n bytes; returns the number read, 0 at the end of the file.
    std::size_t read(void* buffer, std::size_t n);
    // Writes n bytes; returns the number the system took (fewer than n only for a short write).
    // A write the system refuses throws ("Disk full" on a full disk).
    std::size_t write(const void* buffer, std::size_t n);
    // Writes all n bytes; a short write throws "Disk full" (the file is short then).
    void writeAll(const void* buffer, std::size_t n);
    // The file's size in bytes now; checked.
    std::uint64_t size() const;
    // As read() and write(), at `offset` from the file's start, without moving the position that
    // read() and write() use.
    std::size_t readAt(void* buffer, std::size_t n, std::uint64_t offset);
    std::size_t writeAt(const void* buffer, std::size_t n, std::uint64_t offset);
    // Cuts the file, or extends it with zero bytes, to `size` bytes; checked.
    void truncate(std::uint64_t size);
    // Forces the written bytes to the disk (fsync); checked.
    void sync();
    void close();
    bool isOpen() const noexcept { return m_fd >= 0; }
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    friend RegularFile openRegularNoFollow(const std::filesystem::path& path);
    BinaryFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    std::filesystem::path m_path;
};

// A whole file read as a file of the person's or a service file must be read: opened without
// following a link and without waiting (a FIFO with no writer), and read only when the open file
// is a regular file of at most `limit` bytes, also while it is read. `error` is the errno of an
// open or a read that failed. On any outcome but Read, `bytes` is empty and what was read of it
// has been wiped (the file may hold a secret).
struct WholeFile {
    enum class Outcome { Read, Missing, Link, NotRegular, TooLarge, OpenFailed, ReadFailed };
    Outcome outcome = Outcome::Missing;
    int error = 0;
    std::string bytes;
};
// What a caller that names the file itself may let through besides: a file reached through a
// link (a key file given as /dev/stdin), or a FIFO or pipe, read to its end but never past the
// limit (a key handed over as <(...)). The reads of a pipe wait for its writer to write or to
// close; a FIFO that no writer holds open reads as empty.
struct WholeFileReach {
    bool followLinks = false;
    bool acceptPipe = false;
};
WholeFile readWholeRegular(const std::filesystem::path& path, std::uint64_t limit,
                           WholeFileReach reach = {});

// A file opened as readWholeRegular opens it, for a reader that goes through it in chunks and so
// needs no limit: `file` is open when `outcome` is Read, and then it is a regular file; any other
// outcome (never TooLarge) says why not, with the errno of a failed open or fstat in `error`.
struct RegularFile {
    WholeFile::Outcome outcome = WholeFile::Outcome::Missing;
    int error = 0;
    std::optional<BinaryFile> file;
};
RegularFile openRegularNoFollow(const std::filesystem::path& path);

} // namespace runtime
