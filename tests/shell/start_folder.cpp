// SPDX-License-Identifier: GPL-3.0-or-later
// The folder a run of the shell works in: the command line, else the setting, else the current
// folder; and the command line that a person copies.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "shell/StartFolder.h"

namespace {

namespace fs = std::filesystem;

// An argument settles the matter alone: a good one is taken even if the setting names a missing
// folder, and a bad one is refused without falling back to a good setting. An empty setting counts
// as none.
TEST(StartFolder, TheArgumentWinsThenTheSettingThenTheCurrentFolder)
{
    testing_support::TempDir dir;
    const std::string given = (dir / "given").string();
    const std::string set = (dir / "set").string();
    const std::string missing = (dir / "missing").string();
    const std::string file = (dir / "file").string();
    fs::create_directories(given);
    fs::create_directories(set);
    testing_support::writeFile(file, "x");
    const std::string ini = "/home/u/.config/varnel/settings.ini";

    // Status 2 is a refusal. Status 0 with a message is the help text, which names no folder to
    // start in, so the status alone does not tell whether the shell may start.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> setting;
        std::string folder; // when it may start
        int status;
        std::string message; // the start of it
        bool fromSetting;
    };
    // A request for help wins over surplus arguments, as "-h a b" shows, while two folders are
    // refused. After "--" the next argument is taken as the folder.
    const Case cases[] = {
        {{}, std::nullopt, ".", 0, "", false},
        {{}, "", ".", 0, "", false},
        {{}, set, set, 0, "", true},
        {{given}, set, given, 0, "", false},
        {{given}, missing, given, 0, "", false},
        {{"--", given}, std::nullopt, given, 0, "", false},
        {{missing}, set, "", 2, "varnel: папка " + missing + " не существует.\n", false},
        {{file}, std::nullopt, "", 2, "varnel: " + file + " не является папкой.\n", false},
        {{},
         missing,
         "",
         2,
         "varnel: папка " + missing + " не существует (параметр Folder в файле " + ini + ").\n",
         true},
        {{given, set}, std::nullopt, "", 2, "varnel: лишний аргумент " + set, false},
        {{"-x"}, std::nullopt, "", 2, "varnel: неизвестный параметр -x.\n", false},
        {{"--help"}, std::nullopt, "", 0, "Использование: varnel [ПАПКА]\n", false},
        {{"-h", "a", "b"}, std::nullopt, "", 0, "Использование: varnel [ПАПКА]\n", false},
    };
    for (const Case& c : cases) {
        const varnel::StartFolder start = varnel::chooseStartFolder(c.args, c.setting, ini);
        const std::string trace = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(start.exitStatus, c.status) << trace;
        EXPECT_EQ(start.fromSetting, c.fromSetting) << trace;
        // The folder is compared only when there is no message; otherwise just the beginning of
        // the message is.
        if (c.message.empty()) {
            EXPECT_EQ(start.message, "") << trace;
            EXPECT_EQ(start.folder, c.folder) << trace;
        } else {
            EXPECT_TRUE(start.message.starts_with(c.message)) << trace << ": " << start.message;
        }
        // The usage text closes a refusal of the command line only. When the setting is at fault,
        // the message names the settings file instead.
        if (c.status == 2 && !c.fromSetting) {
            EXPECT_TRUE(start.message.ends_with(varnel::kUsage)) << trace;
        }
    }
}

TEST(StartFolder, ATildeInTheSettingIsTheHomeFolder)
{
    testing_support::TempDir home;
    fs::create_directories(home / "desk");
    const char* old = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer from getenv; after that, the pointer
    // serves only to tell whether HOME was set.
    const std::string saved = old ? old : "";
    ::setenv("HOME", home.path().c_str(), 1);
    const varnel::StartFolder start = varnel::chooseStartFolder({}, "~/desk", "settings.ini");
    const varnel::StartFolder bare = varnel::chooseStartFolder({}, "~", "settings.ini");
    // HOME is put back before the checks, and a variable that was unset is removed again, since an
    // empty HOME is not the same as none.
    if (old)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(start.message, "");
    EXPECT_EQ(start.folder, home / "desk");
    // Appending an empty path adds a separator at the end, so a bare tilde is expected to give the
    // home folder with a trailing slash.
    EXPECT_EQ(bare.folder, home.path() / "");
}

} // namespace
