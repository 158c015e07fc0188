// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Options.h"

namespace varnel {

// The entry of the settings file that names the folder the shell works in when it is started
// without one (as from the desktop menu).
inline constexpr const char* kFolderKey = "Folder";

// The shell's settings file: settings.ini in varnel's configuration folder (empty when no
// configuration folder is known).
std::filesystem::path shellSettingsFile();

inline constexpr const char* kUsage = "Использование: varnel [ПАПКА]\n";

// The working folder `root` as the person knows it: absolute, without "." parts or a final "/";
// `root` so cleaned when its absolute form cannot be had.
std::filesystem::path knownFolder(const std::filesystem::path& root);

// The shell's options, one row each: the parser reads them and `varnel --help` prints them.
const runtime::OptionTable& commandLineOptions();

// Where a run of the shell works: the folder given on the command line, else the folder of the
// setting, else the current folder.
struct StartFolder {
    std::filesystem::path folder;
    // Empty when the run may start; else what to tell the person, and the program's exit status.
    std::string message;
    int exitStatus = 0;
    // The folder came from the setting (so a menu start, where no terminal shows the message).
    bool fromSetting = false;
};

// `args` are the command-line arguments after the program's name (the toolkit's own already
// taken out); `setting` is the value of kFolderKey in `settingsFile`, when present. "--help" gives
// the usage with status 0; a bad command line or a folder that is not there, status 2.
StartFolder chooseStartFolder(const std::vector<std::string>& args,
                              const std::optional<std::string>& setting,
                              const std::string& settingsFile);

// The usage error of a command line (an unknown option, a second folder), known from the words
// alone, before any folder or setting is looked at; nothing when the command line is well formed.
// `args` as for chooseStartFolder.
std::optional<StartFolder> commandLineError(const std::vector<std::string>& args);

// What `varnel --help` (or -h) and `varnel --version` print: the text for the first of them among
// `args` before a "--", nothing when there is none. The program answers them before it makes any
// toolkit object, so both work without a display.
std::optional<std::string> informationRequested(const std::vector<std::string>& args);

} // namespace varnel
