// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/TextFile.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/FolderLock.h"
#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

// What TextReader takes from the file at a time.
constexpr std::size_t kReadBuffer = 4096;

// Opens through open(2) so that the mode of a new file and the absence of O_CREAT for appending
// are under our control, then hands the descriptor to stdio for buffering.
std::FILE* openStream(const std::filesystem::path& path, int flags, const char* mode)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw ioErrorFromErrno(errno);
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        throw ioErrorFromErrno(err);
    }
    return file;
}

[[noreturn]] void throwStreamError(std::FILE* file)
{
    const int err = errno != 0 ? errno : EIO;
    std::clearerr(file);
    throw ioErrorFromErrno(err);
}

} // namespace

// ---- TextModeScanner ----

std::size_t TextModeScanner::endOfRun(const std::uint8_t* data, std::size_t i,
                                      std::size_t n) noexcept
{
    // Eight bytes at a time: a byte equal to the pattern is a zero byte of the xor, which the
    // borrow of the subtraction reveals; the lowest flag is exact, and with the bytes loaded
    // little-endian it is the first in the text.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        const auto zeroBytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, data + i, 8);
            const std::uint64_t hits = zeroBytes(w ^ (ones * '\n')) | zeroBytes(w ^ (ones * '\r')) |
                                       zeroBytes(w ^ (ones * kEndOfText));
            if (hits != 0)
                return i + static_cast<std::size_t>(std::countr_zero(hits) / 8);
        }
    }
    while (i < n && data[i] != '\n' && data[i] != '\r' && data[i] != kEndOfText)
        ++i;
    return i;
}

// Sixty-four bytes at a time, as bit masks of their CRs, LFs and 0x1A bytes: every CR must
// precede an LF, and for CrLf every LF must follow a CR.
std::size_t TextModeScanner::wholeLines(const std::uint8_t* data, std::size_t n, Runs runs) noexcept
{
    std::size_t end = 0;  // behind the last LF checked
    std::uint64_t cr = 0; // bit 0: the byte before the block is a CR
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t crs = 0;
        std::uint64_t lfs = 0;
        std::uint64_t eots = 0;
#if defined(__SSE2__)
        const __m128i vcr = _mm_set1_epi8('\r');
        const __m128i vlf = _mm_set1_epi8('\n');
        const __m128i veot = _mm_set1_epi8(static_cast<char>(kEndOfText));
        for (std::size_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * k));
            const auto bits = [&](__m128i pattern) {
                return static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                           _mm_movemask_epi8(_mm_cmpeq_epi8(v, pattern))))
                       << (16 * k);
            };
            crs |= bits(vcr);
            lfs |= bits(vlf);
            eots |= bits(veot);
        }
#else
        for (int k = 0; k < 64; ++k) {
            const std::uint8_t c = data[i + k];
            crs |= static_cast<std::uint64_t>(c == '\r') << k;
            lfs |= static_cast<std::uint64_t>(c == '\n') << k;
            eots |= static_cast<std::uint64_t>(c == kEndOfText) << k;
        }
#endif
        const std::uint64_t afterCr = (crs << 1) | cr;
        const std::uint64_t bad = eots | (runs == Runs::CrLf ? lfs ^ afterCr : afterCr & ~lfs);
        if (bad != 0) {
            const std::uint64_t good = lfs & ((bad & (~bad + 1)) - 1);
            return good != 0 ? i + 64 - static_cast<std::size_t>(std::countl_zero(good)) : end;
        }
        cr = crs >> 63;
        if (lfs != 0)
            end = i + 64 - static_cast<std::size_t>(std::countl_zero(lfs));
    }
    for (; i < n; ++i) {
        const std::uint8_t c = data[i];
        if (cr != 0) {
            if (c != '\n')
                return end;
            cr = 0;
            end = i + 1;
        } else if (c == '\r') {
            cr = 1;
        } else if (c == '\n' && runs == Runs::AsTheyStand) {
            end = i + 1;
        } else if (c == '\n' || c == kEndOfText) {
            return end;
        }
    }
    return end;
}

// ---- TextReader ----

TextReader TextReader::open(const std::filesystem::path& path)
{
    return TextReader(openStream(path, O_RDONLY, "rb"));
}

TextReader::TextReader(std::FILE* file)
    : m_file(file), m_buffer(std::make_unique<std::uint8_t[]>(kReadBuffer))
{
}

TextReader::TextReader(TextReader&& other) noexcept
    : m_file(other.m_file), m_buffer(std::move(other.m_buffer)), m_begin(other.m_begin),
      m_end(other.m_end), m_scanner(other.m_scanner)
{
    other.m_file = nullptr;
}

TextReader& TextReader::operator=(TextReader&& other) noexcept
{
    if (this != &other) {
        if (m_file != nullptr)
            std::fclose(m_file);
        m_file = other.m_file;
        m_buffer = std::move(other.m_buffer);
        m_begin = other.m_begin;
        m_end = other.m_end;
        m_scanner = other.m_scanner;
        other.m_file = nullptr;
    }
    return *this;
}

TextReader::~TextReader()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool TextReader::fill()
{
    if (m_file == nullptr)
        throw fileNotOpen();
    if (m_begin < m_end)
        return true;
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(m_buffer.get(), 1, kReadBuffer, m_file);
        if (got > 0) {
            m_begin = 0;
            m_end = got;
            return true;
        }
        if (!std::ferror(m_file))
            return false;
        if (errno == EINTR) {
            std::clearerr(m_file);
            continue;
        }
        throwStreamError(m_file);
    }
}

bool TextReader::eof()
{
    if (m_file == nullptr)
        throw fileNotOpen();
    if (m_scanner.ended() || !fill())
        return true;
    if (m_buffer[m_begin] == kEndOfText)
        m_scanner.endText();
    return m_scanner.ended();
}

std::string TextReader::readLine()
{
    return *readLine(std::string::npos);
}

std::optional<std::string> TextReader::readLine(std::size_t limit)
{
    if (m_file == nullptr)
        throw fileNotOpen();
    struct Line {
        std::size_t limit;
        std::string text;
        bool done = false;
        bool tooLong = false;
        void begin() {}
        void bytes(const std::uint8_t* data, std::size_t n)
        {
            if (tooLong)
                return;
            if (n > limit - text.size()) {
                tooLong = true;
                return;
            }
            text.append(reinterpret_cast<const char*>(data), n);
        }
        bool end()
        {
            done = true;
            return false;
        }
    } line{limit, {}};
    // A line over the limit stops the reading within the buffer that showed it.
    while (!line.done && !line.tooLong && !m_scanner.ended() && fill())
        m_begin += m_scanner.scan(m_buffer.get() + m_begin, m_end - m_begin, line);
    if (line.tooLong)
        return std::nullopt;
    return std::move(line.text);
}

void TextReader::close()
{
    if (m_file == nullptr)
        throw fileNotOpen();
    std::FILE* file = m_file;
    m_file = nullptr;
    if (std::fclose(file) != 0)
        throw ioErrorFromErrno(errno);
}

// ---- TextWriter ----

TextWriter TextWriter::create(const std::filesystem::path& path)
{
    return TextWriter(openStream(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, "wb"));
}

TextWriter TextWriter::append(const std::filesystem::path& path)
{
    return TextWriter(openStream(path, O_WRONLY | O_APPEND | O_NOFOLLOW, "ab"));
}

TextWriter::TextWriter(std::FILE* file) : m_file(file)
{
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        m_committed = info.st_size;
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : m_file(other.m_file), m_committed(other.m_committed)
{
    other.m_file = nullptr;
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept
{
    if (this != &other) {
        if (m_file != nullptr)
            std::fclose(m_file);
        m_file = other.m_file;
        m_committed = other.m_committed;
        other.m_file = nullptr;
    }
    return *this;
}

TextWriter::~TextWriter()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

void TextWriter::write(std::string_view text)
{
    if (m_file == nullptr)
        throw fileNotOpen();
    if (text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        throwStreamError(m_file);
}

void TextWriter::writeLine(std::string_view text)
{
    if (m_file == nullptr)
        throw fileNotOpen();
    try {
        write(text);
        write("\r\n");
        flush();
    } catch (const InOutError&) {
        rollBack();
        throw;
    }
    const off_t end = ::ftello(m_file);
    if (end >= 0)
        m_committed = end;
}

void TextWriter::rollBack() noexcept
{
    // What is still buffered goes, and so does the part of the line that reached the file.
    // Results are ignored: a device such as /dev/full cannot be cut, and has nothing to cut.
    ::__fpurge(m_file);
    std::clearerr(m_file);
    const int fd = ::fileno(m_file);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > m_committed)
        (void)!::ftruncate(fd, static_cast<off_t>(m_committed));
    ::fseeko(m_file, static_cast<off_t>(m_committed), SEEK_SET);
}

void TextWriter::flush()
{
    if (m_file == nullptr)
        throw fileNotOpen();
    errno = 0;
    if (std::fflush(m_file) != 0)
        throwStreamError(m_file);
}

void TextWriter::close()
{
    if (m_file == nullptr)
        throw fileNotOpen();
    std::FILE* file = m_file;
    m_file = nullptr;
    errno = 0;
    // fclose flushes what is still buffered: a full disk shows up here for unflushed writes.
    if (std::fclose(file) != 0)
        throw ioErrorFromErrno(errno != 0 ? errno : EIO);
}

// ---- LogWriter ----

namespace {

int openRetried(int folder, const char* name, int flags)
{
    int fd;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

constexpr int kLogFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK;

// A file the log may be written to: a regular file of one name.
bool ownLogFile(int fd) noexcept
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool sameFile(int a, int b) noexcept
{
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

LogWriter LogWriter::append(const std::filesystem::path& path)
{
    const std::filesystem::path parent =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    LogWriter log;
    log.m_name = path.filename().string();
    do {
        log.m_folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (log.m_folder < 0 && errno == EINTR);
    if (log.m_folder < 0)
        throw ioErrorFromErrno(errno);
    log.m_file = openRetried(log.m_folder, log.m_name.c_str(), kLogFlags);
    if (log.m_file < 0)
        throw ioErrorFromErrno(errno);
    struct stat info {};
    if (::fstat(log.m_file, &info) != 0 || !S_ISREG(info.st_mode))
        throw fileAccessDenied();
    return log;
}

LogWriter::LogWriter(LogWriter&& other) noexcept
    : m_folder(other.m_folder), m_file(other.m_file), m_name(std::move(other.m_name))
{
    other.m_folder = -1;
    other.m_file = -1;
}

LogWriter& LogWriter::operator=(LogWriter&& other) noexcept
{
    if (this != &other) {
        reset();
        m_folder = other.m_folder;
        m_file = other.m_file;
        m_name = std::move(other.m_name);
        other.m_folder = -1;
        other.m_file = -1;
    }
    return *this;
}

LogWriter::~LogWriter()
{
    reset();
}

void LogWriter::reset() noexcept
{
    if (m_file >= 0)
        ::close(m_file);
    if (m_folder >= 0)
        ::close(m_folder);
    m_file = -1;
    m_folder = -1;
}

void LogWriter::takeFileUnderName()
{
    const int named = openRetried(m_folder, m_name.c_str(), kLogFlags);
    if (named >= 0 && ownLogFile(named)) {
        if (sameFile(named, m_file)) {
            ::close(named);
        } else {
            // Someone put a new file in the log's place: the log goes on in it.
            ::close(m_file);
            m_file = named;
        }
        return;
    }
    if (named >= 0)
        ::close(named);
    putBack();
}

void LogWriter::putBack()
{
    const std::filesystem::path target = heldFolderPath(m_folder) / m_name;
    FileReplacement own(target, {.replaceAnyEntry = true});
    {
        BinaryFile copy = BinaryFile::create(own.path());
        char chunk[1 << 14];
        std::uint64_t offset = 0;
        for (;;) {
            const ssize_t got = ::pread(m_file, chunk, sizeof chunk, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw ioErrorFromErrno(errno);
            if (got == 0)
                break;
            copy.writeAll(chunk, static_cast<std::size_t>(got));
            offset += static_cast<std::uint64_t>(got);
        }
        copy.close();
    }
    own.commit();
    const int named = openRetried(m_folder, m_name.c_str(), kLogFlags);
    if (named < 0)
        throw ioErrorFromErrno(errno);
    if (!ownLogFile(named)) {
        ::close(named);
        throw fileAccessDenied();
    }
    ::close(m_file);
    m_file = named;
}

void LogWriter::writeLine(std::string_view text)
{
    if (m_file < 0)
        throw fileNotOpen();
    takeFileUnderName();
    std::string line(text);
    line += "\r\n";
    struct stat info {};
    if (::fstat(m_file, &info) != 0)
        throw ioErrorFromErrno(errno);
    const off_t before = info.st_size;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t put = ::write(m_file, line.data() + done, line.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int err = put < 0 ? errno : ENOSPC;
            (void)!::ftruncate(m_file, before);
            throw ioErrorFromErrno(err);
        }
        done += static_cast<std::size_t>(put);
    }
}

void LogWriter::flush() const
{
    if (m_file < 0)
        throw fileNotOpen();
}

void LogWriter::close()
{
    if (m_file < 0)
        throw fileNotOpen();
    const int file = m_file;
    m_file = -1;
    ::close(m_folder);
    m_folder = -1;
    if (::close(file) != 0 && errno != EINTR)
        throw ioErrorFromErrno(errno);
}

std::string readLineAt(TextReader& reader, int index)
{
    for (int i = 0; i < index && !reader.eof(); ++i)
        reader.readLine();
    return reader.readLine();
}

std::vector<std::string> textLines(std::string_view text)
{
    struct Lines {
        std::vector<std::string> lines;
        void begin() { lines.emplace_back(); }
        void bytes(const std::uint8_t* data, std::size_t n)
        {
            lines.back().append(reinterpret_cast<const char*>(data), n);
        }
        static bool end() { return true; }
    } sink;
    TextModeScanner scanner;
    scanner.scan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), sink);
    return std::move(sink.lines);
}

} // namespace runtime
