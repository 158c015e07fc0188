// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

class BinaryFile;

// The text mode that TextReader and TextTrim both read: a line ends at LF or CR LF, a CR
// not followed by LF is dropped, byte 0x1A ends the text, and a line exists as soon as any byte of
// it is there (a lone CR too). scan() hands the sink what a piece of input holds, in order:
// begin() when a line starts, bytes(data, n) for bytes of that line, end() at its line end; when
// end() returns false the scan pauses right behind the line end. The state carries over from one
// piece to the next, so the input may be cut anywhere.
class TextModeScanner {
public:
    static constexpr std::uint8_t kEndOfText = 0x1A;

    // Returns the number of bytes taken: all of them, or fewer when the sink paused or the text
    // ended. Once the text has ended nothing more is taken.
    template <class Sink>
    std::size_t scan(const std::uint8_t* data, std::size_t n, Sink& sink);

    // Ends the text as a 0x1A byte would.
    void endText() noexcept
    {
        m_ended = true;
        m_pendingCr = false;
    }
    bool ended() const noexcept { return m_ended; }
    // True between lines: the last line has had its line end (or none has begun), no CR waits.
    bool atLineStart() const noexcept { return !m_open && !m_pendingCr && !m_ended; }

    // The first position from `i` on that holds LF, CR or 0x1A, else n.
    static std::size_t endOfRun(const std::uint8_t* data, std::size_t i, std::size_t n) noexcept;

private:
    template <class Sink>
    void open(Sink& sink)
    {
        if (!m_open) {
            m_open = true;
            sink.begin();
        }
    }

    bool m_open = false;      // a line has begun and not yet had its line end
    bool m_pendingCr = false; // a CR whose LF may come with the next byte
    bool m_ended = false;     // a 0x1A byte was read
};

template <class Sink>
std::size_t TextModeScanner::scan(const std::uint8_t* data, std::size_t n, Sink& sink)
{
    std::size_t i = 0;
    while (i < n && !m_ended) {
        const std::uint8_t c = data[i];
        if (c == kEndOfText) {
            endText();
            return i;
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            // Otherwise the CR alone is dropped and c goes on in the same line.
            if (c == '\n') {
                m_open = false;
                ++i;
                if (!sink.end())
                    return i;
                continue;
            }
        }
        if (c == '\r' || c == '\n') {
            open(sink);
            ++i;
            if (c == '\r') {
                m_pendingCr = true;
                continue;
            }
            m_open = false;
            if (!sink.end())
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

// The trim of unsealed text: the text rewritten as lines that end with CR LF, the last one without
// a line end and without its last `cut` bytes when it is at least that long (else whole). Fed
// piece by piece; only the last `cut` bytes of the current line are held back, so memory stays
// fixed however long a line is. A short write to the output is a full disk, as for a text file.
class TextTrim {
public:
    // The two scanners of the trim, which give the same text: whole runs of CR LF lines taken at
    // once, 64 bytes at a time, wherever a line starts, and the text mode's scanner for the rest
    // (CrLfRuns, what every trim uses); or the text mode's scanner alone, line by line (PerLine),
    // kept so that the one can be held against the other.
    enum class Scan { CrLfRuns, PerLine };

    TextTrim(BinaryFile& output, int cut, Scan scan = Scan::CrLfRuns);
    ~TextTrim();
    TextTrim(const TextTrim&) = delete;
    TextTrim& operator=(const TextTrim&) = delete;

    // Returns false once the text has ended (0x1A): nothing after it could reach the result.
    bool feed(const std::uint8_t* data, std::size_t n);
    // The end of the input: writes the last line, cut or whole, and flushes.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Rewrites the text file `path` through TextTrim. The text goes to a FileReplacement beside it
// (mode 0600, locked while it lives), put in its place at the end; if anything fails the work file
// goes and `path` stays as it was.
void trimTextFile(const std::filesystem::path& path, int cut);

// The same for a text that `produce` feeds to the trim, which replaces `target` (unsealing
// deciphers straight into it).
void writeTrimmedText(const std::filesystem::path& target, int cut,
                      const std::function<void(TextTrim&)>& produce);

// Line number `index` (0 = the next line) of an open text: skips `index` lines and reads one.
// Past the end the text is empty; skipping stops at the end, so a huge number costs nothing.
std::string readLineAt(TextReader& reader, int index);

// The lines of a text held in memory, read as TextReader reads a file: in the classic text mode,
// each without its line end.
std::vector<std::string> textLines(std::string_view text);

} // namespace runtime
