#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// A text file read by lines in the classic text mode: a line ends at LF or CR LF, a CR not
// followed by LF is dropped, byte 0x1A ends the text. Lines are returned whole, however long.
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
    // The same for a line of at most `limit` bytes; nothing when the line is longer, whose bytes
    // beyond the limit are then left unread.
    std::optional<std::string> readLine(std::size_t limit);
    void close();
    bool isOpen() const noexcept { return m_file != nullptr; }

private:
    explicit TextReader(std::FILE* file) : m_file(file) {}
    int next();
    int peek();
    std::FILE* m_file = nullptr;
    bool m_ended = false;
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

// Reads line number `index` (0 = first line) of a text file: open, skip, read, close.
// Reading past the end gives empty text.
std::string readLineAt(const std::filesystem::path& path, int index);

} // namespace runtime
