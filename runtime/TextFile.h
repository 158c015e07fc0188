// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// The byte that ends a text in the text mode: nothing behind it is part of the text.
inline constexpr std::uint8_t kEndOfText = 0x1A;

// The one reading of the text mode: a line ends at LF or CR LF, a CR not followed by LF is
// dropped, byte 0x1A ends the text, and a line exists as soon as any byte of it is there (a lone
// CR too). scan() hands the sink what a piece of input holds, in order: begin() when a line
// starts, bytes(data, n) for bytes of that line (never a CR, an LF or a 0x1A), end() at its line
// end; when end() returns false the scan pauses right behind the line end. A sink may also take:
// end(LineEnd), to learn which line end it was; droppedCr(), told of each CR that the text mode
// drops, when the next byte shows it (at the end of the input, waitingCr() tells of the last);
// and lines(data, n), whole lines as they stand, when the scan is asked for runs (Runs). The state
// carries over from one piece to the next, so the input may be cut anywhere.
class TextModeScanner {
public:
    enum class LineEnd { Lf, CrLf };
    // What the scan hands a sink's lines() at once where a line starts, 64 bytes at a time: the
    // longest run of whole lines that the text mode passes on byte for byte, each ended by CR LF
    // (CrLf) or by either line end (AsTheyStand), and holding no other CR, LF or 0x1A. The last
    // line of such a run goes through begin(), bytes() and end() as any line, so a sink that
    // holds its current line back sees it as ever. None: every line goes through begin(),
    // bytes() and end().
    enum class Runs { None, CrLf, AsTheyStand };

    // Returns the number of bytes taken: all of them, or fewer when the sink paused or the text
    // ended. Once the text has ended nothing more is taken.
    template <class Sink>
    std::size_t scan(const std::uint8_t* data, std::size_t n, Sink& sink, Runs runs = Runs::None);

    // Ends the text as a 0x1A byte would.
    void endText() noexcept
    {
        m_ended = true;
        m_pendingCr = false;
    }
    bool ended() const noexcept { return m_ended; }
    // True between lines: the last line has had its line end (or none has begun), no CR waits.
    bool atLineStart() const noexcept { return !m_open && !m_pendingCr && !m_ended; }
    // True when the last byte taken is a CR whose LF may come with the next one; at the end of
    // the input that CR is dropped.
    bool waitingCr() const noexcept { return m_pendingCr; }

    // The first position from `i` on that holds LF, CR or 0x1A, else n.
    static std::size_t endOfRun(const std::uint8_t* data, std::size_t i, std::size_t n) noexcept;
    // The length of the longest start of `data` that is a run of `runs` (not None), read from a
    // line start: 0 when not even one whole line starts it.
    static std::size_t wholeLines(const std::uint8_t* data, std::size_t n, Runs runs) noexcept;

private:
    template <class Sink>
    void open(Sink& sink)
    {
        if (!m_open) {
            m_open = true;
            sink.begin();
        }
    }
    template <class Sink>
    static bool lineEnd(Sink& sink, LineEnd kind)
    {
        if constexpr (requires { sink.end(kind); })
            return sink.end(kind);
        else
            return sink.end();
    }
    template <class Sink>
    static void dropCr(Sink& sink)
    {
        if constexpr (requires { sink.droppedCr(); })
            sink.droppedCr();
    }
    // Hands the sink the whole lines of a run at `data`, all but its last line; returns the
    // number of bytes handed, 0 when there is no such run.
    template <class Sink>
    static std::size_t takeRun(const std::uint8_t* data, std::size_t n, Sink& sink, Runs runs);

    bool m_open = false;      // a line has begun and not yet had its line end
    bool m_pendingCr = false; // a CR whose LF may come with the next byte
    bool m_ended = false;     // a 0x1A byte was read
};

template <class Sink>
std::size_t TextModeScanner::takeRun(const std::uint8_t* data, std::size_t n, Sink& sink, Runs runs)
{
    if constexpr (requires { sink.lines(data, n); }) {
        const std::size_t taken = wholeLines(data, n, runs);
        if (taken == 0)
            return 0;
        // The start of the run's last line: behind the LF before its own line end.
        const void* before = ::memrchr(data, '\n', taken - 1);
        const std::size_t last =
            before != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(before) - data) + 1
                : 0;
        if (last > 0)
            sink.lines(data, last);
        return last;
    } else {
        (void)data;
        (void)n;
        (void)sink;
        (void)runs;
        return 0;
    }
}

template <class Sink>
std::size_t TextModeScanner::scan(const std::uint8_t* data, std::size_t n, Sink& sink, Runs runs)
{
    std::size_t i = 0;
    while (i < n && !m_ended) {
        if (runs != Runs::None && atLineStart()) {
            i += takeRun(data + i, n - i, sink, runs);
            if (i == n)
                break;
        }
        const std::uint8_t c = data[i];
        if (c == kEndOfText) {
            if (m_pendingCr)
                dropCr(sink);
            endText();
            return i;
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                m_open = false;
                ++i;
                if (!lineEnd(sink, LineEnd::CrLf))
                    return i;
                continue;
            }
            // The CR alone is dropped and c goes on in the same line.
            dropCr(sink);
        }
        if (c == '\r' || c == '\n') {
            open(sink);
            ++i;
            if (c == '\r') {
                m_pendingCr = true;
                continue;
            }
            m_open = false;
            if (!lineEnd(sink, LineEnd::Lf))
                return i;
            continue;
        }
        const std::size_t j = endOfRun(data, i + 1, n);
        open(sink);
        sink.bytes(data + i, j - i);
        i = j;
    }
    return i;
}

// A text file read by lines in the text mode of TextModeScanner: a line ends at LF or CR LF, a CR
// not followed by LF is dropped, byte 0x1A ends the text. Lines are returned whole, however long.
// Opening and reading are checked (InOutError).
class TextReader {
public:
    static TextReader open(const std::filesystem::path& path);

    TextReader(TextReader&& other) noexcept;
    TextReader& operator=(TextReader&& other) noexcept;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    // True when no more text is left (end of file or a 0x1A byte).
    bool eof();
    // Reads the next line without its line end; at the end of the text returns empty text.
    std::string readLine();
    // The same for a line of at most `limit` bytes; nothing when the line is longer, whose
    // further bytes are then left (mostly) unread.
    std::optional<std::string> readLine(std::size_t limit);
    void close();
    bool isOpen() const noexcept { return m_file != nullptr; }

private:
    explicit TextReader(std::FILE* file);
    // Makes unread bytes available; false at the end of the file.
    bool fill();
    std::FILE* m_file = nullptr;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_begin = 0; // the unread bytes of the buffer are [m_begin, m_end)
    std::size_t m_end = 0;
    TextModeScanner m_scanner;
};

// A text file written with CR LF line ends. Writes and close are checked (InOutError). A link in
// place of the file is never followed: opening it is "File access denied".
class TextWriter {
public:
    // Creates the file, or empties an existing one. New files get mode 0600.
    static TextWriter create(const std::filesystem::path& path);
    // Opens an existing file for appending (a missing file is "File not found").
    static TextWriter append(const std::filesystem::path& path);

    TextWriter() = default;
    TextWriter(TextWriter&& other) noexcept;
    TextWriter& operator=(TextWriter&& other) noexcept;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();

    void write(std::string_view text);
    // Writes the text and CR LF, then flushes, so that a line once written survives a crash. A
    // line is written whole or not at all: when the system refuses part of it (a full disk), the
    // part that went out is cut off again, and the next line starts behind the last whole one.
    void writeLine(std::string_view text);
    void flush();
    // Closing a writer that is not open throws fileNotOpen().
    void close();
    bool isOpen() const noexcept { return m_file != nullptr; }

private:
    explicit TextWriter(std::FILE* file);
    void rollBack() noexcept;
    std::FILE* m_file = nullptr;
    long long m_committed = 0; // the file's length behind the last whole line
};

// A log appended line by line by its name in a folder that the writer holds open: each line goes to
// the file that stands under the name when the line is written, so a log that someone replaced by
// a rename (an editor's save) gets the next line, and a rename of the folder moves nothing
// elsewhere. The name is opened anew for each line without following a link and without waiting
// (O_APPEND | O_NOFOLLOW | O_NONBLOCK). Nothing is ever written through an entry that is not the
// writer's to write: a link, a FIFO or any other entry that is not a regular file, a file that
// has a second name (a hard link to it elsewhere), or nothing at all. In that case the log is put
// back first as a file of the writer's own under the name, holding the log as the writer last
// wrote it (the file it still holds open), renamed over the entry (the link itself, never what it
// points at); the line goes there. Writes and close are checked (InOutError).
class LogWriter {
public:
    // Opens the existing file `path` for appending; its folder is opened once and held. A missing
    // file is "File not found", a link in its place "File access denied".
    static LogWriter append(const std::filesystem::path& path);

    LogWriter() = default;
    LogWriter(LogWriter&& other) noexcept;
    LogWriter& operator=(LogWriter&& other) noexcept;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;
    ~LogWriter();

    // Writes the text and CR LF in one write to the file under the name, whole or not at all:
    // when the system refuses part of it (a full disk), the part that went out is cut off again.
    void writeLine(std::string_view text);
    // Every line is out when writeLine returns; checks only that the log is open.
    void flush() const;
    // Closing a writer that is not open throws fileNotOpen().
    void close();
    bool isOpen() const noexcept { return m_file >= 0; }

private:
    // The log's file under its name, to be written: the one under the name when it is the
    // writer's to write, else the log put back there.
    void takeFileUnderName();
    void putBack();
    void reset() noexcept;
    int m_folder = -1;
    int m_file = -1; // the file the last line went to, open for reading and appending
    std::string m_name;
};

// Line number `index` (0 = the next line) of an open text: skips `index` lines and reads one.
// Past the end the text is empty; skipping stops at the end, so a huge number costs nothing.
std::string readLineAt(TextReader& reader, int index);

// The lines of a text held in memory, read as TextReader reads a file: in the classic text mode,
// each without its line end.
std::vector<std::string> textLines(std::string_view text);

} // namespace runtime
