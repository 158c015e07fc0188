// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FolderAttributes.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

struct HiddenList {
    std::filesystem::path file; // parent/.hidden
    std::string name;           // the folder's own name
};

// Where the folder's line lives; false when the folder does not exist.
bool locate(const std::filesystem::path& folder, HiddenList& list)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    std::filesystem::path normal = std::filesystem::absolute(folder, ec).lexically_normal();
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

// A list longer than this is no list of folder names that a desktop keeps: it is not read.
constexpr std::uint64_t kListLimit = 1 << 20;
// The tag of the list's work files: the one kind of work file that a sweep outside the service
// folder takes.
constexpr std::string_view kListWorkTag = "hidden";

// The lines of the list, or nothing when there is no list this program may read: only a regular
// file of a sane size is read, never a link (whatever it points at), a FIFO (whose open would
// wait for a writer), a device or a folder.
std::optional<std::vector<std::string>> readLines(const std::filesystem::path& file)
{
    const WholeFile list = readWholeRegular(file, kListLimit);
    if (list.outcome == WholeFile::Outcome::Missing)
        return std::vector<std::string>{};
    if (list.outcome != WholeFile::Outcome::Read)
        return std::nullopt;
    const std::string& text = list.bytes;
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

// Writes the list beside the old one and puts it in place, so that a crash never leaves half a
// list. A list that a killed write left half-made goes first. Whatever stands under the list's
// name and is not a regular file (a link, a FIFO, a device) is replaced by the program's own list,
// which is a new file of the usual mode.
void writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    FileReplacement::removeLeftovers(file.parent_path(), FileReplacement::Sharing::Owned,
                                     kListWorkTag);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    try {
        struct stat info {};
        if (!isUsableOutputTarget(file) && ::lstat(file.c_str(), &info) == 0 &&
            !S_ISDIR(info.st_mode))
            ::unlink(file.c_str());
        FileReplacement work(
            file, {.keepMode = true, .newMode = 0644, .lock = true, .tag = kListWorkTag});
        BinaryFile out = work.open();
        if (out.write(text.data(), text.size()) != text.size())
            return;
        out.close();
        work.commit();
    } catch (const RuntimeError&) {
        // Results are ignored: the list stays as it was.
    }
}

} // namespace

void setFolderHidden(const std::filesystem::path& folder)
{
    HiddenList list;
    if (!locate(folder, list))
        return;
    // A list that may not be read is replaced by one of this program's own.
    std::vector<std::string> lines = readLines(list.file).value_or(std::vector<std::string>{});
    for (const std::string& line : lines)
        if (line == list.name)
            return;
    lines.push_back(list.name);
    writeLines(list.file, lines);
}

void setFolderNormal(const std::filesystem::path& folder)
{
    HiddenList list;
    if (!locate(folder, list))
        return;
    std::optional<std::vector<std::string>> lines = readLines(list.file);
    if (!lines) {
        // Not a list this program may read: replaced by its own, empty one.
        writeLines(list.file, {});
        return;
    }
    const auto before = lines->size();
    std::erase(*lines, list.name);
    if (lines->size() != before)
        writeLines(list.file, *lines);
}

bool isFolderHidden(const std::filesystem::path& folder)
{
    HiddenList list;
    if (!locate(folder, list))
        return false;
    for (const std::string& line : readLines(list.file).value_or(std::vector<std::string>{}))
        if (line == list.name)
            return true;
    return false;
}

} // namespace runtime
