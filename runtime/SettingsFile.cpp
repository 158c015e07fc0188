// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace runtime {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kGeneralSection = "General";

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The section of the programs' own entries, in any letter case.
bool isGeneral(std::string_view section)
{
    constexpr std::string_view general = "general";
    if (section.size() != general.size())
        return false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != general[i])
            return false;
    }
    return true;
}

// One line of an INI text, as the dialect reads it, with its place in the text.
struct IniLine {
    enum class Kind { Other, Comment, Section, Entry };
    Kind kind = Kind::Other;
    std::size_t begin = 0;      // its first byte
    std::size_t contentEnd = 0; // the first byte of its line end (LF, CR LF, a CR at the end)
    std::size_t end = 0;        // the first byte after its line end
    std::string_view name;      // a section's name, or an entry's
    std::string_view rawValue;  // an entry's text after '=', as it stands
};

IniLine::Kind classify(std::string_view content, IniLine& line)
{
    const std::string_view text = trimmed(content);
    if (text.empty())
        return IniLine::Kind::Other;
    if (text.front() == ';' || text.front() == '#')
        return IniLine::Kind::Comment;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return IniLine::Kind::Other;
        const std::string_view rest = trimmed(text.substr(close + 1));
        if (!rest.empty() && rest.front() != ';' && rest.front() != '#')
            return IniLine::Kind::Other;
        line.name = trimmed(text.substr(1, close - 1));
        return IniLine::Kind::Section;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return IniLine::Kind::Other;
    line.name = trimmed(content.substr(0, equals));
    if (line.name.empty())
        return IniLine::Kind::Other;
    line.rawValue = content.substr(equals + 1);
    return IniLine::Kind::Entry;
}

// Calls `visit(line, inGeneral)` for each line of `text` in order; `inGeneral` tells whether the
// line lies in the general section (a section's own line: whether it opens it).
template <class Visit>
void forEachLine(std::string_view text, Visit&& visit)
{
    bool general = true; // before any section
    std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        IniLine line;
        line.begin = pos;
        const std::size_t lf = text.find('\n', pos);
        line.end = lf == std::string_view::npos ? text.size() : lf + 1;
        line.contentEnd = lf == std::string_view::npos ? text.size() : lf;
        // A CR before the LF, or before the end of the text (where a writer may add the LF), is
        // the line end's.
        if (line.contentEnd > pos && text[line.contentEnd - 1] == '\r')
            --line.contentEnd;
        line.kind = classify(text.substr(pos, line.contentEnd - pos), line);
        if (line.kind == IniLine::Kind::Section)
            general = isGeneral(line.name);
        visit(line, general);
        pos = line.end;
    }
}

// The value that an entry's text after '=' stands for.
std::string valueOf(std::string_view raw)
{
    std::string value;
    std::size_t kept = 0; // what stays when blanks at the end are cut
    bool quoted = false;
    bool started = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!started && blank(c))
            continue;
        started = true;
        if (c == '"') {
            quoted = !quoted;
            kept = value.size();
            continue;
        }
        if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            value += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            kept = value.size();
            continue;
        }
        if (!quoted && c == ';')
            break;
        value += c;
        if (quoted || !blank(c))
            kept = value.size();
    }
    value.resize(kept);
    return value;
}

// The bytes of the settings file, or nothing when there is none; a secret they hold is the
// caller's to wipe.
std::string readSettingsText(const fs::path& file)
{
    WholeFile whole = readWholeRegular(file, kMaxSettingsSize);
    switch (whole.outcome) {
    case WholeFile::Outcome::Read:
        return std::move(whole.bytes);
    case WholeFile::Outcome::Missing:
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

// Ends the last line of `text` when it has no line end: a CR there is the start of one.
void endLine(std::string& text, const std::string& eol)
{
    if (text.ends_with('\n'))
        return;
    text += text.ends_with('\r') ? "\n" : eol;
}

} // namespace

Settings& Settings::operator=(Settings&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_values = std::move(other.m_values);
    }
    return *this;
}

Settings::~Settings()
{
    wipe();
}

void Settings::wipe() noexcept
{
    for (auto& entry : m_values)
        secureWipe(entry.second);
    m_values.clear();
}

std::optional<std::string> Settings::value(std::string_view name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

Settings Settings::parse(std::string_view text)
{
    Settings settings;
    forEachLine(text, [&](const IniLine& line, bool general) {
        if (line.kind != IniLine::Kind::Entry || !general)
            return;
        std::string value = valueOf(line.rawValue);
        std::string& slot = settings.m_values[std::string(line.name)];
        secureWipe(slot);
        slot = value;
        secureWipe(value);
    });
    return settings;
}

Settings readSettings(const fs::path& file)
{
    return inStep(file, kReadSettingsStep, [&] {
        std::string text = readSettingsText(file);
        const WipeOnExit wipeText(text);
        return Settings::parse(text);
    });
}

fs::path configFolder()
{
    // As the XDG base directories have it, a relative value is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return {};
    return fs::path(home) / ".config";
}

fs::path settingsFileOf(std::string_view program)
{
    const fs::path folder = configFolder();
    if (folder.empty())
        return {};
    return folder / std::string(program) / "settings.ini";
}

std::string iniQuoted(std::string_view value)
{
    const bool plain = value.find_first_of(",;\"\\\t\n\r") == std::string_view::npos &&
                       !value.starts_with(' ') && !value.ends_with(' ');
    if (plain)
        return std::string(value);
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '\t')
            quoted += "\\t";
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string withIniEntry(std::string_view text, std::string_view name, std::string_view value)
{
    std::string entry = std::string(name) + "=" + iniQuoted(value);
    const WipeOnExit wipeEntry(entry);
    // The line end the file already uses.
    const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";

    std::vector<IniLine> entries; // of that name in the general section, in order
    std::size_t generalHeaderEnd = std::string_view::npos;
    bool anySection = false;
    bool anyLine = false;
    forEachLine(text, [&](const IniLine& line, bool general) {
        anyLine = anyLine || !trimmed(text.substr(line.begin, line.end - line.begin)).empty();
        if (line.kind == IniLine::Kind::Section) {
            anySection = true;
            if (general && generalHeaderEnd == std::string_view::npos)
                generalHeaderEnd = line.end;
        } else if (line.kind == IniLine::Kind::Entry && general && line.name == name) {
            entries.push_back(line);
        }
    });

    if (!entries.empty()) {
        // The last one counts: it takes the new value, and the others go.
        std::string all;
        std::size_t copied = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const IniLine& line = entries[i];
            all.append(text.substr(copied, line.begin - copied));
            if (i + 1 < entries.size()) {
                copied = line.end;
            } else {
                all += entry;
                copied = line.contentEnd;
            }
        }
        all.append(text.substr(copied));
        return all;
    }
    if (generalHeaderEnd != std::string_view::npos) {
        std::string head(text.substr(0, generalHeaderEnd));
        endLine(head, eol);
        return head + entry + eol + std::string(text.substr(generalHeaderEnd));
    }
    if (!anySection && anyLine) {
        // Entries without a section: the new one joins them.
        std::string all(text);
        endLine(all, eol);
        return all + entry + eol;
    }
    // A byte order mark stays the first thing in the file.
    const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    std::string all =
        std::string(text.substr(0, start)) + "[" + kGeneralSection + "]" + eol + entry + eol;
    if (text.size() > start)
        all += eol + std::string(text.substr(start));
    return all;
}

void storeSetting(const fs::path& file, std::string_view name, std::string_view value)
{
    inStep(file, kStoreSettingStep, [&] {
        const fs::path folder = file.parent_path();
        if (!folder.empty()) {
            std::error_code ec;
            if (!fs::is_directory(folder, ec)) {
                fs::create_directories(folder, ec);
                if (ec)
                    throw ioErrorFromErrno(ec.value());
                ::chmod(folder.c_str(), 0700);
            }
        }
        // Both may hold a key.
        std::string text = readSettingsText(file);
        const WipeOnExit wipeText(text);
        std::string updated = withIniEntry(text, name, value);
        const WipeOnExit wipeUpdated(updated);
        replaceFile(file, updated);
    });
}

} // namespace runtime
