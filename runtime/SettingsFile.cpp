// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/SettingsFile.h"
#include "runtime/BinaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
#include "runtime/Wipe.h"

namespace runtime {

namespace {

namespace fs = std::filesystem;

// A settings file larger than this is not one.
constexpr std::size_t kMaxSettingsSize = std::size_t{1024} * 1024;

// The result is a view into the caller's text and must not outlive it. A line feed is not a blank
// here, so callers that test a single line cut it off first.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The section that a line opens ("General" for "[General]"), or nothing for another line.
bool sectionOf(std::string_view line, std::string_view& section)
{
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    // Blanks inside the brackets go too, so "[ General ]" opens "General" and "[]" opens a section
    // with an empty name. On false, `section` is left as it was.
    section = trimmed(line.substr(1, line.size() - 2));
    return true;
}

// The existing file's bytes, or nothing when there is none. Never through a link, never from a
// FIFO or a device.
std::string readExisting(const fs::path& file)
{
    WholeFile whole = readWholeRegular(file, kMaxSettingsSize);
    switch (whole.outcome) {
    case WholeFile::Outcome::Read:
        return std::move(whole.bytes);
    case WholeFile::Outcome::Missing:
        // A missing file reads as empty text, which lets the first setting ever stored create it.
        return {};
    case WholeFile::Outcome::Link:
        throw ioErrorFromErrno(EACCES);
    case WholeFile::Outcome::NotRegular:
    case WholeFile::Outcome::TooLarge:
        throw fileAccessDenied();
    case WholeFile::Outcome::OpenFailed:
    case WholeFile::Outcome::ReadFailed:
        break;
    }
    throw ioErrorFromErrno(whole.error);
}

} // namespace

// Returns the text with one entry set, trying four places in turn: over the first entry of that
// name in a general section, right below the first [General] header, at the end of a file without
// sections, or in a new [General] section at the top. All other lines are kept as they are. The
// name is matched exactly, case included, and neither name nor value is escaped.
std::string withIniEntry(std::string_view text, std::string_view name, std::string_view value)
{
    std::string entry = std::string(name) + "=" + std::string(value);
    const WipeOnExit wipeEntry(entry);
    // The line end the file already uses.
    const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";

    // Lines before the first section belong to the general one as well.
    bool inGeneral = true;
    std::size_t generalHeaderEnd = std::string_view::npos;
    bool anySection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        // The last line may lack a line feed; it then ends with the text, which also ends the
        // loop.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(pos, next - pos);
        std::string_view section;
        if (sectionOf(line.substr(0, line.find('\n')), section)) {
            anySection = true;
            inGeneral = section == "General";
            // Only the first header is kept as the place to insert, but entries under a later
            // [General] are still searched.
            if (inGeneral && generalHeaderEnd == std::string_view::npos)
                generalHeaderEnd = next;
        } else if (inGeneral) {
            const std::string_view content = line.substr(0, line.find('\n'));
            const std::size_t equals = content.find('=');
            if (equals != std::string_view::npos && trimmed(content.substr(0, equals)) == name) {
                // `content` still holds the carriage return of a CRLF line, and the entry replaces
                // all of it. Setting A to 2 in "A=1\r\n" therefore gives "A=2", the saved "\r",
                // then the untouched "\n".
                const std::string_view ending =
                    content.ends_with('\r') ? std::string_view("\r") : std::string_view();
                return std::string(text.substr(0, pos)) + entry + std::string(ending) +
                       std::string(text.substr(pos + content.size()));
            }
        }
        pos = next;
    }
    if (generalHeaderEnd != std::string_view::npos) {
        std::string head(text.substr(0, generalHeaderEnd));
        // A header on an unfinished last line would otherwise run into the new entry.
        if (!head.ends_with('\n'))
            head += eol;
        return head + entry + eol + std::string(text.substr(generalHeaderEnd));
    }
    if (!anySection && !trimmed(text).empty()) {
        // Entries without a section: the new one joins them.
        std::string all(text);
        if (!all.ends_with('\n'))
            all += eol;
        return all + entry + eol;
    }
    // Going first keeps the entry out of any other section: "[X]" becomes "[General]", the entry,
    // a blank line, then "[X]". Entries that stood before the first section now follow the new
    // header and so remain general.
    std::string all = "[General]" + eol + entry + eol;
    if (!text.empty())
        all += eol + std::string(text);
    return all;
}

// Reads the whole file, changes one entry in memory and hands the full text to replaceFile. An
// error in any of these steps leaves with the file's name and the storing step attached by inStep.
void storeSetting(const fs::path& file, std::string_view name, std::string_view value)
{
    inStep(file, kStoreSettingStep, [&] {
        const fs::path folder = file.parent_path();
        if (!folder.empty()) {
            std::error_code ec;
            // Only a folder created here gets mode 0700; one that already exists keeps its mode.
            // With several levels missing, just the innermost is changed.
            if (!fs::is_directory(folder, ec)) {
                fs::create_directories(folder, ec);
                if (ec)
                    throw ioErrorFromErrno(ec.value());
                ::chmod(folder.c_str(), 0700);
            }
        }
        // Both may hold a key.
        std::string text = readExisting(file);
        // Declared after the string it refers to, so it is destroyed first, while the string still
        // exists, whether the step returns or throws.
        const WipeOnExit wipeText(text);
        std::string updated = withIniEntry(text, name, value);
        const WipeOnExit wipeUpdated(updated);
        replaceFile(file, updated);
    });
}

} // namespace runtime
