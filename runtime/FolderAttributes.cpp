// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FolderAttributes.h"

#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/BinaryFile.h"
#include "runtime/ErrorMeanings.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

namespace fs = std::filesystem;

struct HiddenList {
    fs::path file;    // parent/.hidden
    std::string name; // the folder's own name
};

// Where the folder's line lives; false when the folder does not exist.
bool locate(const fs::path& folder, HiddenList& list)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    fs::path normal = fs::absolute(folder, ec).lexically_normal();
    if (ec)
        return false;
    if (!normal.has_filename())
        normal = normal.parent_path(); // a trailing separator
    if (!normal.has_filename())
        return false; // the root folder has no parent to list it
    list.name = normal.filename().string();
    list.file = normal.parent_path() / ".hidden";
    return true;
}

// The tag of the list's work files: the one kind of work file that a sweep outside the service
// folder takes.
constexpr std::string_view kListWorkTag = "hidden";
constexpr std::size_t kChunk = 1 << 16;

// The list's lines as they go through in chunks: every line but the folder's own is passed on byte
// for byte, its line end as it was. The folder's line is its name alone, or its name and the CR of
// a CR LF line end. Of a line only as much is held as may still turn out to be the name, so a list
// of any length, with lines of any length, goes through in the memory of one chunk.
class ListLines {
public:
    explicit ListLines(std::string_view name) : m_name(name) {}

    // `out(bytes)` gets what passes.
    template <class Out>
    void feed(std::string_view chunk, Out&& out)
    {
        while (!chunk.empty()) {
            const std::size_t lineEnd = chunk.find('\n');
            const std::string_view part = chunk.substr(0, lineEnd);
            if (m_long) {
                pass(part, out);
            } else if (m_head.size() + part.size() <= m_name.size() + 1) {
                m_head += part;
            } else {
                // Longer than the name can be: no longer held, passed on as it comes.
                pass(m_head, out);
                pass(part, out);
                m_head.clear();
                m_long = true;
            }
            if (lineEnd == std::string_view::npos)
                return;
            if (!m_long && isName(m_head)) {
                m_found = true;
            } else {
                pass(m_head, out);
                pass("\n", out);
            }
            m_head.clear();
            m_long = false;
            chunk.remove_prefix(lineEnd + 1);
        }
    }

    // The last line, when no line end followed it.
    template <class Out>
    void finish(Out&& out)
    {
        if (!m_long && !m_head.empty() && isName(m_head))
            m_found = true;
        else
            pass(m_head, out);
        m_head.clear();
        m_long = false;
    }

    // The folder's line was among them.
    bool found() const noexcept { return m_found; }
    // What was passed on ends inside a line: a line added after it needs a line end first.
    bool endsInsideLine() const noexcept { return m_last != '\n' && m_last != '\0'; }

private:
    bool isName(std::string_view line) const
    {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return line == m_name;
    }
    template <class Out>
    void pass(std::string_view bytes, Out& out)
    {
        if (bytes.empty())
            return;
        m_last = bytes.back();
        out(bytes);
    }

    std::string_view m_name;
    std::string m_head; // the start of the current line while it may still be the name
    bool m_long = false;
    bool m_found = false;
    char m_last = '\0'; // the last byte passed on; NUL before any
};

// The sentence that says why the list was left as it was: what could not be done, then what the
// run time's error means.
std::string problem(const fs::path& file, const char* what, const std::string& errorText)
{
    std::string meaning = errorMeaning(errorText);
    if (meaning.empty())
        meaning = errorBoxText(errorText);
    return "Файл " + file.string() + " (список скрытых папок) " + what + ". " + meaning;
}

std::string unreadable(const fs::path& file, const std::string& errorText)
{
    return problem(file, "не читается", errorText);
}

enum class Change { Add, Remove };

// Goes through the open list from its start with `out` getting what passes of it; false when a
// read failed, and then `error` holds the run time's text for it. What `out` throws goes on.
template <class Out>
bool readThrough(BinaryFile& in, ListLines& lines, Out&& out, std::string& error)
{
    std::string chunk(kChunk, '\0');
    for (std::uint64_t at = 0;;) {
        std::size_t got = 0;
        try {
            got = in.readAt(chunk.data(), chunk.size(), at);
        } catch (const RuntimeError& e) {
            error = e.what();
            return false;
        }
        if (got == 0)
            break;
        lines.feed(std::string_view(chunk.data(), got), out);
        at += got;
    }
    lines.finish(out);
    return true;
}

// Writes the new list beside the old one and puts it in place, so that a crash never leaves half
// a list: the old list's lines without the folder's own (none when `old` is empty), and the
// folder's line at the end when it is added. A list that a killed write left half-made goes
// first. Whatever stands under the list's name and is not a regular file (a link, a FIFO, a
// device) is replaced by the program's own list, a new file of the usual mode.
std::optional<std::string> writeList(const HiddenList& list, BinaryFile* old, Change change)
{
    FileReplacement::removeLeftovers(list.file.parent_path(), FileReplacement::Sharing::Owned,
                                     kListWorkTag);
    std::string readError;
    try {
        struct stat info {};
        if (old == nullptr && !isUsableOutputTarget(list.file) &&
            ::lstat(list.file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            ::unlink(list.file.c_str());
        FileReplacement work(
            list.file, {.keepMode = true, .newMode = 0644, .lock = true, .tag = kListWorkTag});
        BinaryFile out = work.open();
        std::string pending;
        const auto flush = [&] {
            out.writeAll(pending.data(), pending.size());
            pending.clear();
        };
        const auto put = [&](std::string_view bytes) {
            pending += bytes;
            if (pending.size() >= kChunk)
                flush();
        };
        ListLines lines(list.name);
        if (old != nullptr && !readThrough(*old, lines, put, readError))
            return unreadable(list.file, readError);
        if (change == Change::Add) {
            if (lines.endsInsideLine())
                put("\n");
            put(list.name);
            put("\n");
        }
        flush();
        out.close();
        work.commit();
    } catch (const RuntimeError& e) {
        return problem(list.file, "не записан", e.what());
    }
    return std::nullopt;
}

std::optional<std::string> change(const fs::path& folder, Change change)
{
    HiddenList list;
    if (!locate(folder, list))
        return std::nullopt;
    RegularFile old = openRegularNoFollow(list.file);
    switch (old.outcome) {
    case WholeFile::Outcome::Missing:
        return change == Change::Add ? writeList(list, nullptr, change) : std::nullopt;
    case WholeFile::Outcome::Link:
    case WholeFile::Outcome::NotRegular:
    case WholeFile::Outcome::TooLarge:
        // Not a list this program may read or write through: replaced by its own.
        return writeList(list, nullptr, change);
    case WholeFile::Outcome::OpenFailed:
    case WholeFile::Outcome::ReadFailed:
        return unreadable(list.file, ioErrorFromErrno(old.error).what());
    case WholeFile::Outcome::Read:
        break;
    }
    // A first reading only looks for the folder's line, so a list that needs no change is never
    // written (nor a folder that may not be written to touched); the second, by the same open
    // file, copies it.
    ListLines scan(list.name);
    std::string readError;
    if (!readThrough(
            *old.file, scan, [](std::string_view) {}, readError))
        return unreadable(list.file, readError);
    if (scan.found() == (change == Change::Add))
        return std::nullopt;
    return writeList(list, &*old.file, change);
}

} // namespace

std::optional<std::string> setFolderHidden(const fs::path& folder)
{
    return change(folder, Change::Add);
}

std::optional<std::string> setFolderNormal(const fs::path& folder)
{
    return change(folder, Change::Remove);
}

bool isFolderHidden(const fs::path& folder)
{
    HiddenList list;
    if (!locate(folder, list))
        return false;
    RegularFile opened = openRegularNoFollow(list.file);
    if (opened.outcome != WholeFile::Outcome::Read)
        return false;
    ListLines lines(list.name);
    std::string readError;
    return readThrough(
               *opened.file, lines, [](std::string_view) {}, readError) &&
           lines.found();
}

} // namespace runtime
