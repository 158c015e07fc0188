// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FolderAttributes.h"

#include <fstream>
#include <string>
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

// Writes the list beside the old one and puts it in place, so that a crash never leaves half a
// list. A list that a killed write left half-made goes first.
void writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    FileReplacement::removeLeftovers(file.parent_path(), FileReplacement::Sharing::Owned);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    try {
        FileReplacement work(file, {.keepMode = true, .newMode = 0644});
        BinaryFile out = BinaryFile::create(work.path());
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
