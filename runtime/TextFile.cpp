#include "runtime/TextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

constexpr int kEndOfText = 0x1A;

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

// ---- TextReader ----

TextReader TextReader::open(const std::filesystem::path& path)
{
    return TextReader(openStream(path, O_RDONLY, "rb"));
}

TextReader::TextReader(TextReader&& other) noexcept : m_file(other.m_file), m_ended(other.m_ended)
{
    other.m_file = nullptr;
}

TextReader& TextReader::operator=(TextReader&& other) noexcept
{
    if (this != &other) {
        if (m_file != nullptr)
            std::fclose(m_file);
        m_file = other.m_file;
        m_ended = other.m_ended;
        other.m_file = nullptr;
    }
    return *this;
}

TextReader::~TextReader()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

// Takes the next byte; EOF at the end of the file or at a 0x1A byte, which ends the text.
int TextReader::next()
{
    if (m_file == nullptr)
        throw fileNotOpen();
    if (m_ended)
        return EOF;
    for (;;) {
        errno = 0;
        const int c = getc_unlocked(m_file);
        if (c == EOF) {
            if (std::ferror(m_file)) {
                if (errno == EINTR) {
                    std::clearerr(m_file);
                    continue;
                }
                throwStreamError(m_file);
            }
            m_ended = true;
            return EOF;
        }
        if (c == kEndOfText) {
            m_ended = true;
            return EOF;
        }
        return c;
    }
}

int TextReader::peek()
{
    const int c = next();
    if (c != EOF)
        std::ungetc(c, m_file);
    return c;
}

bool TextReader::eof()
{
    return peek() == EOF;
}

std::string TextReader::readLine()
{
    return *readLine(std::string::npos);
}

std::optional<std::string> TextReader::readLine(std::size_t limit)
{
    std::string line;
    for (;;) {
        const int c = next();
        if (c == EOF || c == '\n')
            break;
        if (c == '\r') {
            if (peek() == '\n') {
                next();
                break;
            }
            continue; // a CR not followed by LF is dropped
        }
        if (line.size() >= limit)
            return std::nullopt;
        line.push_back(static_cast<char>(c));
    }
    return line;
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

std::string readLineAt(const std::filesystem::path& path, int index)
{
    TextReader reader = TextReader::open(path);
    for (int i = 0; i < index && !reader.eof(); ++i)
        reader.readLine();
    std::string line = reader.readLine();
    reader.close();
    return line;
}

} // namespace runtime
