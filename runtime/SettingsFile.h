// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// The settings files of both programs, read and written here alone, in one INI dialect:
// - UTF-8 text; a byte order mark at the very start is skipped. A line ends at LF or CR LF.
// - Blanks (space, tab, a CR) around a section name, an entry's name and its value are ignored.
// - A line whose first non-blank character is ';' or '#' is a comment.
// - "[Name]" opens a section. The section General, in any letter case, is the programs' own;
//   entries before the first section belong to it as well. A section may appear more than once.
// - "Name=Value" is an entry; names are compared exactly (letter case counts). Of several
//   entries of one name in the general section the last one counts.
// - In a value, ';' outside double quotes begins a comment. A part in double quotes is taken as
//   it stands, blanks included; a backslash takes the next character as it is ("\"", "\\",
//   "\;"), except "\t", "\n" and "\r" (a tab, a line feed, a carriage return). A comma is an
//   ordinary character: no value is a list.
// - Any other line (no '=', an empty name, an unclosed "[") is ignored.
// That is what QSettings wrote and read for the entries of its [General] section, so files that
// it made read back the same.

// The most of a settings file that is read: a larger one is refused, not cut.
inline constexpr std::size_t kMaxSettingsSize = std::size_t{1024} * 1024;

// The entries of the general section of a settings file, each name with the value that counts.
// The values are wiped when the object goes (one may be a key).
class Settings {
public:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    Settings(Settings&&) noexcept = default;
    Settings& operator=(Settings&&) noexcept;
    ~Settings();

    // The value of the entry `name`, or nothing when the section has no such entry.
    std::optional<std::string> value(std::string_view name) const;

    // The entries of an INI text, as the dialect above reads them.
    static Settings parse(std::string_view text);

private:
    void wipe() noexcept;
    std::map<std::string, std::string, std::less<>> m_values;
};

// The step that a failed readSettings names.
inline constexpr const char* kReadSettingsStep = "чтение настроек";

// The settings of the file `file`, read without following a link and without waiting on a FIFO.
// No file there: no settings. A file that cannot be read, or is a link, a folder, a FIFO, a
// device or larger than kMaxSettingsSize, throws with the file named (kReadSettingsStep).
Settings readSettings(const std::filesystem::path& file);

// The person's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config; empty when neither is known.
std::filesystem::path configFolder();

// The settings file of `program` ("tessik", "varnel"): settings.ini in its own folder of the
// configuration folder; empty when that is not known.
std::filesystem::path settingsFileOf(std::string_view program);

// `value` as it stands in an entry so that it reads back whole: as it is, or in double quotes
// with its quotes, backslashes and control characters escaped when it would otherwise be cut
// or changed (blanks at an end, ';', ',', '"', '\', a line break).
std::string iniQuoted(std::string_view value);

// The INI text `text` with the entry `name` of its general section set to `value`, which is
// quoted as iniQuoted does: the entry that counts is replaced in place, and every other entry of
// that name in the general section is removed, so exactly one is left; without one, the entry
// goes first into the general section (made when there is none). Every other line, section and
// line end stays as it was.
std::string withIniEntry(std::string_view text, std::string_view name, std::string_view value);

// Sets the entry `name` of the general section of the settings file `file` to `value`. The file
// is read without following a link and written anew beside itself and renamed over, readable
// and writable by its owner only (mode 0600), so it may hold a key; its folder is made (mode
// 0700) when missing. A link, a folder or a device where the file should be is "File access
// denied", and the file is left as it was. Checked: a failure throws with the file named.
void storeSetting(const std::filesystem::path& file, std::string_view name, std::string_view value);

// The step that a failed storeSetting names.
inline constexpr const char* kStoreSettingStep = "запись настройки";

} // namespace runtime
