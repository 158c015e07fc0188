// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one table of settings files that every reader of settings is tested against: tessik's
// window and command line, the shell's window. Each row makes a settings file for one entry and
// says what a program takes from it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TempDir.h"
#include "runtime/SettingsFile.h"

namespace testing_support {

enum class SettingTaken {
    Wanted,    // the value meant, whatever else the file holds
    Delivered, // no value of the entry: the program's own
    Refused,   // the file cannot be read: an error that names it
};

struct SettingsCase {
    const char* name;
    // Makes the settings file `file` (its folder is there) around the entry `entry`: `wanted` is
    // the value that counts, `other` a good value of the entry that must not.
    std::function<void(const std::filesystem::path& file, const std::string& entry,
                       const std::string& wanted, const std::string& other)>
        make;
    SettingTaken taken;
    // The owner's mode bits keep nobody out who runs as root.
    bool skipAsRoot = false;
};

inline std::vector<SettingsCase> settingsCases()
{
    namespace fs = std::filesystem;
    using Taken = SettingTaken;
    using Text = std::function<std::string(const std::string& e, const std::string& w,
                                           const std::string& o)>;
    const auto text = [](const Text& make) {
        return [make](const fs::path& file, const std::string& e, const std::string& w,
                      const std::string& o) { writeFile(file, make(e, w, o)); };
    };
    using S = const std::string&;
    // Comment lines beyond the first 64 KiB of the file.
    std::string longComment;
    while (longComment.size() < std::size_t{70} * 1024)
        longComment += "; " + std::string(76, 'x') + "\n";
    return {
        // The dialect.
        {"a comment after the value",
         text([](S e, S w, S) { return "[General]\n" + e + "=" + w + " ; note\n"; }),
         Taken::Wanted},
        {"[general] in small letters",
         text([](S e, S w, S) { return "[general]\n" + e + "=" + w + "\n"; }), Taken::Wanted},
        {"no section at all", text([](S e, S w, S) { return e + "=" + w + "\n"; }), Taken::Wanted},
        {"another section first", text([](S e, S w, S o) {
             return "[Other]\n" + e + "=" + o + "\n[General]\n" + e + "=" + w + "\n";
         }),
         Taken::Wanted},
        {"two entries: the last counts", text([](S e, S w, S o) {
             return "[General]\n" + e + "=" + o + "\n" + e + "=" + w + "\n";
         }),
         Taken::Wanted},
        {"the general section twice, with entries before it", text([](S e, S w, S o) {
             return e + "=" + o + "\n[General]\nx=1\n[Extra]\n" + e + "=" + o + "\n[GENERAL]\n" +
                    e + "=" + w + "\n[Extra]\n" + e + "=" + o + "\n";
         }),
         Taken::Wanted},
        {"a byte order mark and CR LF lines",
         text([](S e, S w, S) { return "\xEF\xBB\xBF[General]\r\n" + e + "=" + w + "\r\n"; }),
         Taken::Wanted},
        {"entries commented out", text([](S e, S w, S o) {
             return "[General]\n; " + e + "=" + o + "\n  # " + e + "=" + o + "\n" + e + "=" + w +
                    "\n;" + e + "=" + o + "\n";
         }),
         Taken::Wanted},
        {"in quotes, blanks around",
         text([](S e, S w, S) { return "[General]\n  " + e + " \t=  \"" + w + "\"  \n"; }),
         Taken::Wanted},
        {"after the first 64 KiB", text([longComment](S e, S w, S) {
             return "[General]\n" + longComment + e + "=" + w + "\n";
         }),
         Taken::Wanted},
        {"the last line without a line end",
         text([](S e, S w, S) { return "[General]\nx=1\n" + e + "=" + w; }), Taken::Wanted},
        {"only in another section",
         text([](S e, S, S o) { return "[Other]\n" + e + "=" + o + "\n"; }), Taken::Delivered},
        {"the name in other letters", text([](S e, S, S o) {
             std::string lower = e;
             for (char& c : lower)
                 c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
             return "[General]\n" + lower + "=" + o + "\n";
         }),
         Taken::Delivered},
        {"only commented out",
         text([](S e, S, S o) { return "[General]\n;" + e + "=" + o + "\n"; }), Taken::Delivered},
        {"an empty file", text([](S, S, S) { return std::string(); }), Taken::Delivered},
        {"no file", [](const fs::path&, S, S, S) {}, Taken::Delivered},
        // Files that are no settings file to read.
        {"a FIFO",
         [](const fs::path& file, S, S, S) {
             if (::mkfifo(file.c_str(), 0600) != 0)
                 throw std::runtime_error("mkfifo");
         },
         Taken::Refused},
        {"a link to a good settings file",
         [](const fs::path& file, S e, S w, S) {
             writeFile(file.string() + ".real", "[General]\n" + e + "=" + w + "\n");
             fs::create_symlink(file.filename().string() + ".real", file);
         },
         Taken::Refused},
        {"a link that leads nowhere",
         [](const fs::path& file, S, S, S) { fs::create_symlink("missing.ini", file); },
         Taken::Refused},
        {"a folder", [](const fs::path& file, S, S, S) { fs::create_directory(file); },
         Taken::Refused},
        {"unreadable (mode 000)",
         [](const fs::path& file, S e, S w, S) {
             writeFile(file, "[General]\n" + e + "=" + w + "\n");
             ::chmod(file.c_str(), 0);
         },
         Taken::Refused, true},
        {"larger than a settings file may be", text([](S e, S w, S) {
             std::string all = "[General]\n" + e + "=" + w + "\n";
             all.resize(runtime::kMaxSettingsSize + 1, '\n');
             return all;
         }),
         Taken::Refused},
    };
}

// The case cannot show what it is for in this run.
inline bool skipped(const SettingsCase& c)
{
    return c.skipAsRoot && ::geteuid() == 0;
}

} // namespace testing_support
