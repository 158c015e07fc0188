// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/TextFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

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
    if (m_buffer[m_begin] == TextModeScanner::kEndOfText)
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

// ---- TextTrim ----

namespace {

// Gathers the trimmed text into one fixed buffer and writes it out when full; the buffer held
// plain text, so it is wiped at the end.
class TrimWriter {
public:
    explicit TrimWriter(BinaryFile& file) : m_file(file) {}
    ~TrimWriter() { secureWipe(m_buffer, sizeof m_buffer); }
    TrimWriter(const TrimWriter&) = delete;
    TrimWriter& operator=(const TrimWriter&) = delete;

    void put(const std::uint8_t* data, std::size_t n)
    {
        while (n > 0) {
            const std::size_t take = std::min(n, sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, data, take);
            m_used += take;
            data += take;
            n -= take;
            if (m_used == sizeof m_buffer)
                flush();
        }
    }
    void put(const std::string& text)
    {
        put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void lineEnd()
    {
        static constexpr std::uint8_t crlf[2] = {'\r', '\n'};
        put(crlf, 2);
    }
    void flush()
    {
        if (m_used > 0 && m_file.write(m_buffer, m_used) != m_used)
            throw diskFull();
        m_used = 0;
    }

private:
    BinaryFile& m_file;
    std::uint8_t m_buffer[16384];
    std::size_t m_used = 0;
};

} // namespace

// The sink of the scanner: a line is written out with its CR LF once the next one begins, so the
// last line is the one still held at the end.
struct TextTrim::State {
    State(BinaryFile& output, int cut)
        : out(output), pad(cut > 0 ? static_cast<std::size_t>(cut) : 0)
    {
    }
    ~State() { secureWipe(held); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void begin()
    {
        if (haveLine) {
            out.put(held);
            out.lineEnd();
            held.clear();
            lineLength = 0;
        }
        haveLine = true;
    }
    bool end() { return true; }

    // Adds line bytes, writing out all but the last `pad` bytes of the line so far.
    void bytes(const std::uint8_t* data, std::size_t n)
    {
        lineLength += n;
        if (pad == 0) {
            out.put(data, n);
            return;
        }
        if (n >= pad) {
            out.put(held);
            out.put(data, n - pad);
            held.assign(reinterpret_cast<const char*>(data + n - pad), pad);
            return;
        }
        held.append(reinterpret_cast<const char*>(data), n);
        if (held.size() > pad) {
            const std::size_t release = held.size() - pad;
            out.put(reinterpret_cast<const std::uint8_t*>(held.data()), release);
            held.erase(0, release);
        }
    }

    TrimWriter out;
    const std::size_t pad;
    TextModeScanner scanner;
    std::string held; // the last bytes of the current line, not yet written
    std::uint64_t lineLength = 0;
    bool haveLine = false; // at least one line has begun
};

TextTrim::TextTrim(BinaryFile& output, int cut) : m_state(std::make_unique<State>(output, cut)) {}

TextTrim::~TextTrim() = default;

bool TextTrim::feed(const std::uint8_t* data, std::size_t n)
{
    m_state->scanner.scan(data, n, *m_state);
    return !m_state->scanner.ended();
}

void TextTrim::finish()
{
    State& s = *m_state;
    if (s.haveLine) {
        const bool cut = s.pad >= 1 && s.pad <= s.lineLength;
        if (!cut)
            s.out.put(s.held);
        s.held.clear();
    }
    s.out.flush();
}

namespace fs = std::filesystem;

void writeTrimmedText(const fs::path& target, int cut,
                      const std::function<void(TextTrim&)>& produce)
{
    // Locked: the encryptor decodes into a work file of its own in a folder that other runs share.
    FileReplacement work(target, {.lock = true});
    BinaryFile file = BinaryFile::create(work.path());
    {
        TextTrim trim(file, cut);
        produce(trim);
        trim.finish();
    }
    file.close();
    work.commit();
}

void trimTextFile(const fs::path& path, int cut)
{
    BinaryFile input = BinaryFile::openRead(path);
    writeTrimmedText(path, cut, [&](TextTrim& trim) {
        // The plain text passes through it, so it is wiped however the pass ends.
        struct Buffer {
            std::uint8_t bytes[16384];
            ~Buffer() { secureWipe(bytes, sizeof bytes); }
        };
        const auto buffer = std::make_unique<Buffer>();
        for (;;) {
            const std::size_t n = input.read(buffer->bytes, sizeof buffer->bytes);
            if (n == 0 || !trim.feed(buffer->bytes, n))
                break;
        }
        input.close();
    });
}

std::string readLineAt(TextReader& reader, int index)
{
    for (int i = 0; i < index && !reader.eof(); ++i)
        reader.readLine();
    return reader.readLine();
}

} // namespace runtime
