// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FolderAttributes.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

constexpr std::string_view kTemporaryPrefix = ".hidden.";
constexpr std::size_t kTemporarySuffix = 6; // the XXXXXX of mkstemp

// A list that a killed process left half-made beside the list: the prefix and six characters of
// mkstemp's alphabet. Only the one process that owns the folders writes there.
bool isLeftover(const std::string& name)
{
    if (name.size() != kTemporaryPrefix.size() + kTemporarySuffix ||
        !name.starts_with(kTemporaryPrefix))
        return false;
    for (std::size_t i = kTemporaryPrefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void removeLeftovers(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec))
        if (isLeftover(it->path().filename().string()))
            leftovers.push_back(it->path());
    for (const auto& path : leftovers)
        std::filesystem::remove(path, ec);
}

// Writes the list beside the old one and renames it over, so that a crash never leaves half a list.
void writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    removeLeftovers(file.parent_path());
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    std::string tempName =
        (file.parent_path() / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return;
    struct stat old {};
    ::fchmod(fd, ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        ok = put > 0;
        if (ok)
            done += static_cast<std::size_t>(put);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tempName.c_str(), file.c_str()) != 0)
        ::unlink(tempName.c_str());
}

} // namespace

void setFolderHidden(const std::filesystem::path& folder)
{
    HiddenList list;
    if (!locate(folder, list))
        return;
    std::vector<std::string> lines = readLines(list.file);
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
    std::vector<std::string> lines = readLines(list.file);
    const auto before = lines.size();
    std::erase(lines, list.name);
    if (lines.size() != before)
        writeLines(list.file, lines);
}

bool isFolderHidden(const std::filesystem::path& folder)
{
    HiddenList list;
    if (!locate(folder, list))
        return false;
    for (const std::string& line : readLines(list.file))
        if (line == list.name)
            return true;
    return false;
}

} // namespace runtime
