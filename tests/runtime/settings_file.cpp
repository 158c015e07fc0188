// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one entry of a settings file: the text around it kept, the file replaced whole, owner
// only, never through a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "runtime/RuntimeError.h"
#include "runtime/SettingsFile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// The whole returned text is compared, so a change to a neighbouring line, a blank line or a line
// end fails the case just as a wrong value does.
TEST(IniEntry, ReplacesOrAddsTheEntryOfTheGeneralSectionAndKeepsEverythingElse)
{
    // An entry already in the general section is rewritten in place as name=value without blanks.
    // A missing one goes directly under the [General] header, or behind the entries that stand
    // before any header. Without either, a new section and a blank line are put in front of the
    // text.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"no file yet", "", "[General]\nDefaultKey=42\n"},
        {"replaced in its section", "[General]\nDefaultKey=1\nOther=x\n",
         "[General]\nDefaultKey=42\nOther=x\n"},
        {"replaced with blanks around the name", "[General]\n DefaultKey =1\n",
         "[General]\nDefaultKey=42\n"},
        {"added to the section", "[General]\nOther=x\n[Extra]\nA=1\n",
         "[General]\nDefaultKey=42\nOther=x\n[Extra]\nA=1\n"},
        {"a general section after another", "[Extra]\nDefaultKey=7\n[General]\nOther=x\n",
         "[Extra]\nDefaultKey=7\n[General]\nDefaultKey=42\nOther=x\n"},
        {"only other sections: the entry of another is not it", "[Extra]\nDefaultKey=7\n",
         "[General]\nDefaultKey=42\n\n[Extra]\nDefaultKey=7\n"},
        {"entries without a section are general", "Other=x\nDefaultKey=3\n",
         "Other=x\nDefaultKey=42\n"},
        {"joins entries without a section", "Other=x", "Other=x\nDefaultKey=42\n"},
        {"CR LF lines stay CR LF", "[General]\r\nDefaultKey=1\r\nOther=x\r\n",
         "[General]\r\nDefaultKey=42\r\nOther=x\r\n"},
        {"CR LF section without the entry", "[General]\r\nOther=x\r\n",
         "[General]\r\nDefaultKey=42\r\nOther=x\r\n"},
        {"a longer name is another entry", "[General]\nDefaultKeyOld=1\n",
         "[General]\nDefaultKey=42\nDefaultKeyOld=1\n"},
        {"last line without a line end", "[General]\nDefaultKey=1", "[General]\nDefaultKey=42"},
        {"a header without a line end", "[General]", "[General]\nDefaultKey=42\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runtime::withIniEntry(c.before, "DefaultKey", "42"), c.after);
    }
}

// Uses lstat, so a link would be reported as itself and not as its target. The mask 07777 keeps
// the set-id and sticky bits beside the permissions, so a stray one breaks the comparison with
// 0600. When lstat fails, the failure is recorded and the zeroed struct gives mode 0.
mode_t modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(StoreSetting, WritesAnOwnerOnlyFileInAFolderMadeForIt)
{
    testing_support::TempDir dir;
    // Neither "config" nor "tessik" exists yet, so storing has to make both levels before it can
    // write the file.
    const fs::path file = dir / "config" / "tessik" / "settings.ini";
    runtime::storeSetting(file, "DefaultKey", "42");
    EXPECT_EQ(readFile(file), "[General]\nDefaultKey=42\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    // A readable file that was there becomes owner-only: it holds a key now.
    writeFile(file, "[General]\nOther=x\n");
    ::chmod(file.c_str(), 0644);
    runtime::storeSetting(file, "DefaultKey", "-7");
    EXPECT_EQ(readFile(file), "[General]\nDefaultKey=-7\nOther=x\n");
    EXPECT_EQ(modeOf(file), 0600u);
    // Nothing else is left in the folder.
    int entries = 0;
    // Counts what the folder holds, so a helper file left behind by the replacement would raise
    // the count to 2.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(StoreSetting, ALinkOrAFolderInItsPlaceIsRefusedAndLeftAsItWas)
{
    testing_support::TempDir dir;
    const fs::path target = dir / "elsewhere.ini";
    writeFile(target, "[General]\nDefaultKey=1\n");
    // Each case puts an obstacle where the settings file should go. The lambdas capture nothing,
    // which lets them convert to the plain function pointer `make`.
    const struct {
        const char* name;
        void (*make)(const fs::path& file, const fs::path& target);
        fs::file_type kind;
    } cases[] = {
        {"link", [](const fs::path& file, const fs::path& to) { fs::create_symlink(to, file); },
         fs::file_type::symlink},
        {"folder", [](const fs::path& file, const fs::path&) { fs::create_directory(file); },
         fs::file_type::directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".ini");
        c.make(file, target);
        try {
            runtime::storeSetting(file, "DefaultKey", "42");
            // Records the failure without throwing, so the checks on the target and on the
            // obstacle still run.
            ADD_FAILURE() << "no error";
        } catch (const runtime::InOutError& e) {
            EXPECT_STREQ(e.what(), "File access denied");
            EXPECT_EQ(e.where(), "Файл: " + file.string() + " — запись настройки.");
        }
        // Writing through the link would show up here as DefaultKey=42.
        EXPECT_EQ(readFile(target), "[General]\nDefaultKey=1\n");
        // symlink_status does not follow links; had the link been replaced by a new file, the type
        // would be regular.
        EXPECT_EQ(fs::symlink_status(file).type(), c.kind);
    }
}

} // namespace
