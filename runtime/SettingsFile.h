// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace runtime {

// The INI text `text` with the entry `name` of its general section set to `value`: an entry of
// that name is replaced in place, else the entry goes first into the general section (made when
// there is none). Every other line, section and line end stays as it was.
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
