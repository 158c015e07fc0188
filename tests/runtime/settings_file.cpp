// SPDX-License-Identifier: GPL-3.0-or-later
// The settings files' one dialect: reading the entries that count, through the reader that
// follows no link and waits on no FIFO; writing one entry, the text around it kept, the file
// replaced whole, owner only, never through a link; the configuration folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "SettingsCases.h"
#include "TempDir.h"
#include "runtime/RuntimeError.h"
#include "runtime/SettingsFile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// Runs the reader over the shared settings cases. A case ends in one of three ways: the wanted
// value is taken, no value is found, or the file is refused with an InOutError.
TEST(ReadSettings, TakesTheEntryThatCountsAndRefusesAFileItMustNotRead)
{
    for (const testing_support::SettingsCase& c : testing_support::settingsCases()) {
        SCOPED_TRACE(c.name);
        if (testing_support::skipped(c))
            continue;
        testing_support::TempDir dir;
        const fs::path file = dir / "settings.ini";
        // The two values differ so that an entry which must not count shows up in the result if
        // the reader takes it.
        c.make(file, "Entry", "wanted value", "other value");
        try {
            const runtime::Settings settings = runtime::readSettings(file);
            // Reached only when nothing was thrown, so a case marked Refused fails here instead of
            // passing silently.
            EXPECT_NE(c.taken, testing_support::SettingTaken::Refused) << "read";
            EXPECT_EQ(settings.value("Entry"), c.taken == testing_support::SettingTaken::Wanted
                                                   ? std::optional<std::string>("wanted value")
                                                   : std::nullopt);
        } catch (const runtime::InOutError& e) {
            // The opposite check: an error is right for a Refused case alone. The text is the
            // short reason, and where() adds the file and the operation.
            EXPECT_EQ(c.taken, testing_support::SettingTaken::Refused) << e.what();
            EXPECT_STREQ(e.what(), "File access denied");
            EXPECT_EQ(e.where(), "Файл: " + file.string() + " — чтение настроек.");
        }
    }
}

// Each line is read as the sole entry line of a general section. Outside quotes, blanks at the
// ends are dropped and a semicolon starts a comment unless a backslash stands before it; inside
// quotes both are kept. Thus K="a;b\"c\\d" gives a;b"c\d. The first "=" splits name from value, so
// K==5 gives "=5", and names are case-sensitive: k=1 is no entry for K.
TEST(ReadSettings, ValuesAsTheDialectWritesThem)
{
    const struct {
        const char* line;
        // An empty string is an entry with nothing after its "=", while no value means the line
        // gives no entry for K: "K=" against "K".
        std::optional<std::string> value;
    } cases[] = {
        {"K=12 ; note", "12"},
        {"K=12;note", "12"},
        {"K = 12 \t", "12"},
        {"K=\"a;b\\\"c\\\\d\"", "a;b\"c\\d"},
        {"K=\"  both ends  \"", "  both ends  "},
        {"K=0,7", "0,7"},
        {"K=/home/u/a,b", "/home/u/a,b"},
        {"K=a # b", "a # b"},
        {"K=a\\;b", "a;b"},
        {"K=tab\\there\\n", "tab\there\n"},
        {"K=x\\", "x\\"},
        {"K=", ""},
        {"K= ; only a comment", ""},
        {"K==5", "=5"},
        {"K=Пётр", "Пётр"},
        {"K", std::nullopt},
        {"=5", std::nullopt},
        {"[General", std::nullopt},
        {"k=1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(runtime::Settings::parse(std::string("[General]\n") + c.line + "\n").value("K"),
                  c.value);
    }
    // What is quoted reads back whole.
    for (const std::string value :
         {"plain", " lead", "trail ", "a;b", "a,b", "say \"hi\"", "back\\slash", "tab\there",
          "two\nlines", "", "/home/u/my desk"}) {
        SCOPED_TRACE(value);
        // No section header stands before the entry, so this also relies on such entries counting
        // as general. Without quoting, " lead" would lose its blank, and "two\nlines" would break
        // into two lines of the file.
        EXPECT_EQ(runtime::Settings::parse("K=" + runtime::iniQuoted(value)).value("K"), value);
    }
    // A value that needs no quotes is written bare, so a plain path stays readable in the file.
    EXPECT_EQ(runtime::iniQuoted("/home/u/desk"), "/home/u/desk");
}

// Sets the environment variable `name` for the scope (unset when `value` is null), and puts the
// old value back.
class ScopedEnv {
public:
    // The old value is copied before the change, because the pointer from getenv may no longer be
    // valid after setenv or unsetenv. An empty `value` still sets the variable, to an empty
    // string; null removes it.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        if (old)
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A variable that was unset before is unset again, not left empty, since the two states differ
    // for later readers of the environment.
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would put the old value back a second time, possibly after another scope had changed
    // the variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; string literals do.
    const char* m_name;
    // No value means that the variable was not set when the scope began.
    std::optional<std::string> m_old;
};

// A relative or empty XDG_CONFIG_HOME counts as unset and falls back to .config under HOME. With
// HOME missing or empty as well, the result is an empty path.
TEST(ConfigFolder, IsXdgConfigHomeWhenAbsoluteElseTheHomeFoldersConfig)
{
    const struct {
        const char* config;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/x/conf", "/home/u", "/x/conf"},
        {"relative/conf", "/home/u", "/home/u/.config"},
        {"", "/home/u", "/home/u/.config"},
        {nullptr, "/home/u", "/home/u/.config"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
        {"/x/conf", nullptr, "/x/conf"},
    };
    for (const auto& c : cases) {
        // A std::string cannot be built from a null pointer, so unset variables get a word of
        // their own in the trace.
        SCOPED_TRACE(std::string(c.config ? c.config : "(unset)") + " " +
                     (c.home ? c.home : "(unset)"));
        // Both objects need names: an unnamed temporary would restore the environment at the end
        // of its own statement, before configFolder() reads it.
        const ScopedEnv config("XDG_CONFIG_HOME", c.config);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(runtime::configFolder(), fs::path(c.folder));
        // With no configuration folder the settings path is empty too. Joining the parts anyway
        // would give the relative path tessik/settings.ini, which depends on the current folder.
        EXPECT_EQ(runtime::settingsFileOf("tessik"),
                  *c.folder ? fs::path(c.folder) / "tessik" / "settings.ini" : fs::path());
    }
}

// An existing general entry is replaced in place; if there are several, the last takes the value
// and the others go. Otherwise the new entry goes right under the general header. Without that
// header it joins the entries that stand before any section, or, when there are just other
// sections, a new [General] with a blank line after it is put in front.
TEST(IniEntry, ReplacesOrAddsTheEntryOfTheGeneralSectionAndKeepsEverythingElse)
{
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
        {"two entries: the last one takes the value, the other goes",
         "[General]\nDefaultKey=1\nOther=x\nDefaultKey=2\n", "[General]\nOther=x\nDefaultKey=42\n"},
        {"entries before the section and in it",
         "DefaultKey=1\r\n[General]\r\nDefaultKey=2\r\n[Extra]\r\nDefaultKey=7\r\n",
         "[General]\r\nDefaultKey=42\r\n[Extra]\r\nDefaultKey=7\r\n"},
        {"[general] in small letters is the section", "[general]\nDefaultKey=1\n",
         "[general]\nDefaultKey=42\n"},
        {"a comment that looks like the entry stays", "[General]\n;DefaultKey=1\n",
         "[General]\nDefaultKey=42\n;DefaultKey=1\n"},
        {"a byte order mark stays first", "\xEF\xBB\xBF[Extra]\nA=1\n",
         "\xEF\xBB\xBF[General]\nDefaultKey=42\n\n[Extra]\nA=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text is compared, so a changed line end, a lost comment or a moved byte order
        // mark fails as surely as a wrong value.
        EXPECT_EQ(runtime::withIniEntry(c.before, "DefaultKey", "42"), c.after);
    }
    // The value goes through the quoting rules on its way in; bare, it would be cut to /home/u/a
    // at the semicolon.
    EXPECT_EQ(runtime::withIniEntry("", "Folder", "/home/u/a;b"),
              "[General]\nFolder=\"/home/u/a;b\"\n");
}

// Whatever file the person wrote, the entry that the writer sets is the one that the reader then
// takes, and it is there once.
TEST(IniEntry, TheReaderTakesWhatTheWriterSetAndFindsItOnce)
{
    for (const testing_support::SettingsCase& c : testing_support::settingsCases()) {
        // A refused file is one that the reader will not open, so there is no text to edit.
        if (c.taken == testing_support::SettingTaken::Refused)
            continue;
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const fs::path file = dir / "settings.ini";
        // Neither value is 42, so reading 42 afterwards proves that the written entry is the one
        // taken.
        c.make(file, "DefaultKey", "12", "5");
        const std::string before = readFile(file);
        const std::string after = runtime::withIniEntry(before, "DefaultKey", "42");
        EXPECT_EQ(runtime::Settings::parse(after).value("DefaultKey"), "42") << after;
        // An entry of another name must read the same before and after, whether or not the case
        // has one.
        EXPECT_EQ(runtime::Settings::parse(after).value("x"),
                  runtime::Settings::parse(before).value("x"));
        // Once in the general section: with it removed, the reader finds none.
        std::string without;
        // Lines before the first header belong to the general section, so the walk starts inside
        // it.
        bool general = true;
        for (std::size_t pos = 0; pos < after.size();) {
            // A last line without a line end makes find return npos, which is cut to the text's
            // size. For "A\nB" the lines are "A\n" and "B", and the position then becomes 4, past
            // the size of 3, which ends the loop.
            const std::size_t end = std::min(after.find('\n', pos), after.size());
            const std::string line = after.substr(pos, end - pos + 1);
            // A byte order mark may stand before the first header, so that form is recognised as a
            // header too.
            if (line.starts_with('[') || line.starts_with("\xEF\xBB\xBF["))
                general = line.find("eneral]") != std::string::npos ||
                          line.find("ENERAL]") != std::string::npos;
            // Drops just the written entry in the general section; the same name in another
            // section stays, and the reader must not take it.
            if (!(general && line.starts_with("DefaultKey=42")))
                without += line;
            pos = end + 1;
        }
        EXPECT_EQ(runtime::Settings::parse(without).value("DefaultKey"), std::nullopt) << after;
    }
}

// Uses lstat, so a link is reported as itself and not as its target. The mask keeps the
// set-user-ID, set-group-ID and sticky bits, so a comparison with 0600 also requires these to be
// clear. If lstat fails, the test is marked as failed and the mode is 0.
mode_t modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(StoreSetting, WritesAnOwnerOnlyFileInAFolderMadeForIt)
{
    testing_support::TempDir dir;
    const fs::path file = dir / "config" / "tessik" / "settings.ini";
    // Neither "config" nor "tessik" exists yet, so the call must create both levels before it can
    // write.
    runtime::storeSetting(file, "DefaultKey", "42");
    EXPECT_EQ(readFile(file), "[General]\nDefaultKey=42\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    // A readable file that was there becomes owner-only: it holds a key now.
    writeFile(file, "[General]\nOther=x\n");
    ::chmod(file.c_str(), 0644);
    // The stored file takes the owner-only mode whatever the old one had: the check after the next
    // write finds 0600, not the 0644 set above.
    runtime::storeSetting(file, "DefaultKey", "-7");
    EXPECT_EQ(readFile(file), "[General]\nDefaultKey=-7\nOther=x\n");
    // Two entries of the key: one is left, and it is the one the reader takes.
    writeFile(file, "[General]\nDefaultKey=1\nDefaultKey=2\nOther=x\n");
    // The entry with 1 goes and the one with 2 takes -8, so the result has one entry, still ahead
    // of Other.
    runtime::storeSetting(file, "DefaultKey", "-8");
    EXPECT_EQ(readFile(file), "[General]\nDefaultKey=-8\nOther=x\n");
    EXPECT_EQ(runtime::readSettings(file).value("DefaultKey"), "-8");
    EXPECT_EQ(modeOf(file), 0600u);
    // Nothing else is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path()))
        ++entries;
    // The single entry is settings.ini itself; a work file left by any of the three writes would
    // raise the count.
    EXPECT_EQ(entries, 1);
}

TEST(StoreSetting, ALinkOrAFolderInItsPlaceIsRefusedAndLeftAsItWas)
{
    testing_support::TempDir dir;
    // The link points to a real file with an entry of the same name, so a write that followed the
    // link would show as a changed value there.
    const fs::path target = dir / "elsewhere.ini";
    writeFile(target, "[General]\nDefaultKey=1\n");
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the folder case
        // ignores the target it is given.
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
            // Records the failure without leaving the test, so the checks below still show what
            // the unexpected write did.
            ADD_FAILURE() << "no error";
        } catch (const runtime::InOutError& e) {
            EXPECT_STREQ(e.what(), "File access denied");
            // The last words name the operation, writing a setting, and so differ from those of a
            // refused read.
            EXPECT_EQ(e.where(), "Файл: " + file.string() + " — запись настройки.");
        }
        EXPECT_EQ(readFile(target), "[General]\nDefaultKey=1\n");
        // symlink_status looks at the link itself; status would follow it and report a regular
        // file. An unchanged kind shows that the refused write did not replace the link or the
        // folder.
        EXPECT_EQ(fs::symlink_status(file).type(), c.kind);
    }
}

} // namespace
