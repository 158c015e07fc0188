// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "LeftWork.h"
#include "TempDir.h"
#include "runtime/FolderAttributes.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Hiding a folder here means keeping its name as a line in the file ".hidden" of the folder that
// contains it. The fixture gives each test a fresh temporary directory holding Sh, A and B. The
// tests change the list through setFolderHidden and setFolderNormal, ask isFolderHidden, and
// mostly compare the list's whole text, so order, line ends and foreign lines count too.
class FolderAttributes : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Sh", "A", "B"})
            std::filesystem::create_directory(m_dir / name);
    }
    // Only joins the name and creates nothing, so path("C") names a folder that does not exist.
    std::filesystem::path path(const char* name) const { return m_dir / name; }
    std::string hiddenList() const { return readFile(m_dir / ".hidden"); }

    TempDir m_dir;
};

TEST_F(FolderAttributes, HidingAddsTheNameOnce)
{
    runtime::setFolderHidden(path("Sh"));
    runtime::setFolderHidden(path("A"));
    // Hiding Sh again must neither add a second line nor move the first one, so the order stays
    // that of the first calls.
    runtime::setFolderHidden(path("Sh"));
    EXPECT_EQ(hiddenList(), "Sh\nA\n");
    EXPECT_TRUE(runtime::isFolderHidden(path("Sh")));
    EXPECT_TRUE(runtime::isFolderHidden(path("A")));
    EXPECT_FALSE(runtime::isFolderHidden(path("B")));
}

TEST_F(FolderAttributes, NormalRemovesOnlyThatName)
{
    // The list mixes foreign names with a CRLF line: rewriting it turns "notes\r\n" into
    // "notes\n". The second removal of A finds no such line and must leave the text as it is.
    writeFile(m_dir / ".hidden", "photos\nA\nnotes\r\nSh\n");
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "photos\nnotes\nSh\n");
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "photos\nnotes\nSh\n");
    EXPECT_FALSE(runtime::isFolderHidden(path("A")));
    EXPECT_TRUE(runtime::isFolderHidden(path("Sh")));
}

TEST_F(FolderAttributes, KeepsOtherLinesAndNamesThatMerelyLookAlike)
{
    // None of these lines is A: one differs in case, one starts with A, one is another name.
    // Matching therefore has to compare whole lines, case included.
    writeFile(m_dir / ".hidden", "a\nAB\nSh2\n");
    runtime::setFolderHidden(path("A"));
    EXPECT_EQ(hiddenList(), "a\nAB\nSh2\nA\n");
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "a\nAB\nSh2\n");
}

TEST_F(FolderAttributes, RelativeAndTrailingSeparatorFormsReachTheSameLine)
{
    // The current directory belongs to the whole process, so it is put back before the test ends.
    // The check in between is an EXPECT, since a failed ASSERT would return with the directory
    // still changed.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    runtime::setFolderHidden("B");
    // "B", "./B/" and "B/" must all come down to the line "B". An empty list at the end shows that
    // no spelling left a line of its own.
    runtime::setFolderHidden("./B/");
    EXPECT_TRUE(runtime::isFolderHidden("B"));
    runtime::setFolderNormal("B/");
    std::filesystem::current_path(previous);
    EXPECT_EQ(hiddenList(), "");
}

TEST_F(FolderAttributes, MissingFolderChangesNothing)
{
    runtime::setFolderHidden(path("C"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / ".hidden"));
    // Even with a line "C" in place, a folder that does not exist is not reported as hidden, and
    // setting it normal leaves the line alone.
    writeFile(m_dir / ".hidden", "C\n");
    runtime::setFolderNormal(path("C"));
    EXPECT_EQ(hiddenList(), "C\n");
    EXPECT_FALSE(runtime::isFolderHidden(path("C")));
    // Here the containing folder is missing as well, so there is nowhere to put a list; the call
    // must still return quietly.
    EXPECT_NO_THROW(runtime::setFolderHidden(m_dir / "no" / "such"));
}

TEST_F(FolderAttributes, LeavesNoTemporaryFilesBehind)
{
    runtime::setFolderHidden(path("Sh"));
    runtime::setFolderNormal(path("Sh"));
    runtime::setFolderHidden(path("A"));
    int entries = 0;
    // The iterator also returns dot files, so a leftover work file would raise the count to 5.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        ++entries;
    EXPECT_EQ(entries, 4); // Sh, A, B, .hidden
}

TEST_F(FolderAttributes, TheNextChangeRemovesAListThatAKilledWriteLeftHalfMade)
{
    using testing_support::LeftWork;
    // A list's work file as a write killed half-way leaves it.
    const LeftWork halfMade(m_dir / ".hidden", LeftWork::Run::Killed,
                            {.keepMode = true, .newMode = 0644, .lock = true, .tag = "hidden"});
    // An empty path means no work file was left; stop before writing to it.
    ASSERT_FALSE(halfMade.path().empty());
    writeFile(halfMade.path(), "Sh\nA");
    // Another program's work file in the same folder is not the list's to take.
    const LeftWork others(m_dir / "notes.txt", LeftWork::Run::Killed);
    ASSERT_FALSE(others.path().empty());
    // Names that only look like such a list belong to someone else, whatever their age.
    const std::vector<std::string> kept = {".hidden.bak",
                                           ".hidden.Ab3xY",
                                           ".hidden.Ab3xY9z",
                                           ".hidden.Ab-xY9",
                                           ".hidden.Ab3xY9",
                                           ".hidden.backup",
                                           "time.report",
                                           "time.budget",
                                           "key.new",
                                           "Quest.txt.new",
                                           ".~replacing-mydata",
                                           ".notes.tessik-backup",
                                           ".~replacing-hidden-1-Ab12Cd"};
    for (const std::string& other : kept)
        writeFile(m_dir / other, "keep");
    // No list exists yet, so this one change has to write a new list and clear the half-made one.
    // The result "B\n" also shows that nothing of "Sh\nA" was taken over.
    runtime::setFolderHidden(path("B"));
    EXPECT_FALSE(std::filesystem::exists(halfMade.path()));
    EXPECT_TRUE(std::filesystem::exists(others.path()));
    for (const std::string& other : kept)
        EXPECT_EQ(readFile(m_dir / other), "keep") << other;
    EXPECT_EQ(hiddenList(), "B\n");
}

// Whatever stands at ".hidden" and is not a regular file is never read, opened or written through:
// no link is followed (the service files must not be copied into the list), no FIFO waited on, no
// device read; the program's own list, of folder names only, takes its place with its own mode.
TEST_F(FolderAttributes, AListThatIsNoRegularFileIsReplacedNeverReadThrough)
{
    // Both texts contain a line "A", so code that followed the link would report A as hidden and
    // would carry the other lines into the list.
    const std::string journal = "<Journals><User login=\"Admin\" password=\"secret\"/>\nA\n";
    const std::string key = "123456780123456\r\nA\n";
    // prepare runs twice for each case, the second time after the list was removed, so it must be
    // repeatable.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& list)> prepare;
    };
    const Case cases[] = {
        {"a link to the journal",
         [&](const std::filesystem::path& list) {
             writeFile(m_dir / "Sh" / "Journals.xml", journal);
             // A relative target is resolved from the link's own folder, so this reaches
             // Sh/Journals.xml below m_dir.
             std::filesystem::create_symlink("Sh/Journals.xml", list);
         }},
        {"a link to the key",
         [&](const std::filesystem::path& list) {
             writeFile(m_dir / "Sh" / "key", key);
             std::filesystem::create_symlink(m_dir / "Sh" / "key", list);
         }},
        {"a link to /dev/zero",
         [](const std::filesystem::path& list) {
             // Reading this device never reaches an end, so a read through the link would not
             // finish.
             std::filesystem::create_symlink("/dev/zero", list);
         }},
        {"a FIFO",
         [](const std::filesystem::path& list) { ASSERT_EQ(::mkfifo(list.c_str(), 0666), 0); }},
        {"a list too long to be one",
         [](const std::filesystem::path& list) {
             // This one is a regular file, but 2 << 20 is 2097152 bytes before the line "A"; that
             // line must not be found either.
             writeFile(list, std::string(2u << 20, 'x') + "\nA\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one directory. Removing a link leaves its target, so the targets are
        // named as well; an old ".hidden" would make create_symlink fail.
        for (const char* name : {"Sh/Journals.xml", "Sh/key", ".hidden"})
            std::filesystem::remove(m_dir / name);
        const std::filesystem::path list = m_dir / ".hidden";
        c.prepare(list);
        EXPECT_FALSE(runtime::isFolderHidden(path("A")));
        runtime::setFolderHidden(path("Sh"));
        runtime::setFolderHidden(path("A"));
        // symlink_status looks at the entry itself; following it would let a link to a regular
        // file pass.
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(list)));
        EXPECT_EQ(hiddenList(), "Sh\nA\n");
        struct stat info {};
        ASSERT_EQ(::lstat(list.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        // Each target exists only in its own case. Comparing its whole text would reveal a write
        // that went through the link.
        if (std::filesystem::exists(m_dir / "Sh" / "Journals.xml")) {
            EXPECT_EQ(readFile(m_dir / "Sh" / "Journals.xml"), journal);
        }
        if (std::filesystem::exists(m_dir / "Sh" / "key")) {
            EXPECT_EQ(readFile(m_dir / "Sh" / "key"), key);
        }
        runtime::setFolderNormal(path("A"));
        EXPECT_EQ(hiddenList(), "Sh\n");

        // The way out finds such an entry too: the list it leaves holds no line of anything else.
        std::filesystem::remove(list);
        c.prepare(list);
        // Sh has no line of its own here, yet the odd entry must still give way to an empty
        // regular file.
        runtime::setFolderNormal(path("Sh"));
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(list)));
        EXPECT_EQ(hiddenList(), "");
    }
}

TEST_F(FolderAttributes, ANameWithoutFinalLineEndIsStillFound)
{
    // Sh ends the file without a line break. Adding A has to complete that line first, or the two
    // would merge into "ShA".
    writeFile(m_dir / ".hidden", "other\nSh");
    EXPECT_TRUE(runtime::isFolderHidden(path("Sh")));
    runtime::setFolderHidden(path("A"));
    EXPECT_EQ(hiddenList(), "other\nSh\nA\n");
}

} // namespace
