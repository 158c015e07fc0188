// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Expect.h"
#include "FileSizeLimit.h"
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
    writeFile(m_dir / ".hidden", "photos\nA\nnotes\r\nSh\n");
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "photos\nnotes\r\nSh\n") << "the other lines as they were";
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "photos\nnotes\r\nSh\n");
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
    const std::string journal = "<Journals><User login=\"Admin\" password=\"secret\"/>\nA\n";
    const std::string key = "123456780123456\r\nA\n";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& list)> prepare;
    };
    const Case cases[] = {
        {"a link to the journal",
         [&](const std::filesystem::path& list) {
             writeFile(m_dir / "Sh" / "Journals.xml", journal);
             std::filesystem::create_symlink("Sh/Journals.xml", list);
         }},
        {"a link to the key",
         [&](const std::filesystem::path& list) {
             writeFile(m_dir / "Sh" / "key", key);
             std::filesystem::create_symlink(m_dir / "Sh" / "key", list);
         }},
        {"a link to /dev/zero",
         [](const std::filesystem::path& list) {
             std::filesystem::create_symlink("/dev/zero", list);
         }},
        {"a FIFO",
         [](const std::filesystem::path& list) { ASSERT_EQ(::mkfifo(list.c_str(), 0666), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"Sh/Journals.xml", "Sh/key", ".hidden"})
            std::filesystem::remove(m_dir / name);
        const std::filesystem::path list = m_dir / ".hidden";
        c.prepare(list);
        EXPECT_FALSE(runtime::isFolderHidden(path("A")));
        runtime::setFolderHidden(path("Sh"));
        runtime::setFolderHidden(path("A"));
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(list)));
        EXPECT_EQ(hiddenList(), "Sh\nA\n");
        struct stat info {};
        ASSERT_EQ(::lstat(list.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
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

// Two texts alike, or where they part: a list of a megabyte is never printed whole.
testing::AssertionResult sameText(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return testing::AssertionFailure()
           << got.size() << " bytes, not " << expected.size() << "; they part at byte " << at
           << ": \"" << got.substr(at, 40) << "\" where \"" << expected.substr(at, 40)
           << "\" was expected";
}

// Lines of folder names, `bytes` long at least.
std::string manyLines(std::size_t bytes)
{
    std::string lines;
    for (int i = 0; lines.size() < bytes; ++i)
        lines += "folder-" + std::to_string(i) + "\n";
    return lines;
}

// The person's list goes through a start (the folders hidden) and a close (shown again) with every
// line of theirs kept byte for byte, however long the list or its lines: only the folders' own
// lines come and go.
TEST_F(FolderAttributes, AListOfAnySizeKeepsEveryLineOfThePersons)
{
    const std::string bulk = manyLines(1'100'000);
    const std::string longLine(300'000, 'x');
    struct Case {
        const char* name;
        std::string list;
        std::string hidden; // after Sh, A and B are hidden
        std::string shown;  // after they are shown again
    };
    const Case cases[] = {
        {"two lines and 1.1 MB more", "myprivate\nnotes\n" + bulk,
         "myprivate\nnotes\n" + bulk + "Sh\nA\nB\n", "myprivate\nnotes\n" + bulk},
        {"a line longer than any read", longLine + "\nnotes\n", longLine + "\nnotes\nSh\nA\nB\n",
         longLine + "\nnotes\n"},
        {"long lines that begin with a folder's name", "Sh" + longLine + "\nA\r" + longLine,
         "Sh" + longLine + "\nA\r" + longLine + "\nSh\nA\nB\n",
         "Sh" + longLine + "\nA\r" + longLine + "\n"},
        {"the names among the person's lines, once and twice", "x\nSh\nA\r\nnotes\nA\n",
         "x\nSh\nA\r\nnotes\nA\nB\n", "x\nnotes\n"},
        {"CR LF lines, empty lines and look-alikes", "photos\r\n\n\n A\nA \nB\r\r\n",
         "photos\r\n\n\n A\nA \nB\r\r\nSh\nA\nB\n", "photos\r\n\n\n A\nA \nB\r\r\n"},
        {"no line end after the last line", "photos\nlast", "photos\nlast\nSh\nA\nB\n",
         "photos\nlast\n"},
        {"a folder's name as the last line without its line end", "photos\nA", "photos\nA\nSh\nB\n",
         "photos\n"},
        {"an empty list", "", "Sh\nA\nB\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_dir / ".hidden", c.list);
        for (const char* name : {"Sh", "A", "B"})
            EXPECT_EQ(runtime::setFolderHidden(path(name)), std::nullopt);
        EXPECT_TRUE(sameText(hiddenList(), c.hidden));
        for (const char* name : {"Sh", "A", "B"})
            EXPECT_TRUE(runtime::isFolderHidden(path(name))) << name;
        for (const char* name : {"B", "A", "Sh"})
            EXPECT_EQ(runtime::setFolderNormal(path(name)), std::nullopt);
        EXPECT_TRUE(sameText(hiddenList(), c.shown));
        EXPECT_FALSE(runtime::isFolderHidden(path("A")));
    }
}

// A folder's line wherever a read of the list may end: at the end of the line, inside the name,
// between the CR and the LF; and a longer name that begins like it, cut in the same places.
TEST_F(FolderAttributes, ANameIsFoundWhereverAReadOfTheListEnds)
{
    for (const std::size_t read : {std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20}) {
        for (std::size_t cut = 0; cut <= 4; ++cut) {
            SCOPED_TRACE(std::to_string(read) + " " + std::to_string(cut));
            // The line that follows the padding begins `cut` bytes before the read's end.
            const std::string padding = std::string(read - cut - 1, 'p') + "\n";
            const std::string list = padding + "Sh\r\n" + padding + "Shelf\n";
            writeFile(m_dir / ".hidden", list);
            EXPECT_TRUE(runtime::isFolderHidden(path("Sh")));
            runtime::setFolderHidden(path("Sh"));
            EXPECT_TRUE(sameText(hiddenList(), list)) << "no second line of the name";
            runtime::setFolderNormal(path("Sh"));
            EXPECT_TRUE(sameText(hiddenList(), padding + padding + "Shelf\n"));
            EXPECT_FALSE(runtime::isFolderHidden(path("Sh")));
        }
    }
}

// A list the program may not read is the person's: it is neither replaced nor changed, the change
// says so and names it, and nothing is left beside it.
TEST_F(FolderAttributes, AListThatCannotBeReadIsLeftAsItIsAndSaysSo)
{
    const std::filesystem::path list = m_dir / ".hidden";
    writeFile(list, "myprivate\nnotes\n");
    ASSERT_EQ(::chmod(list.c_str(), 0), 0);
    // An ordinary user who may write the folder, and so could replace the list.
    if (runtime_tests::runningAsRoot()) {
        ASSERT_EQ(::chown(m_dir.path().c_str(), 65534, 65534), 0);
    }
    EXPECT_TRUE(runtime_tests::asOrdinaryUser([&]() -> testing::AssertionResult {
        for (const auto& change : {runtime::setFolderHidden, runtime::setFolderNormal}) {
            const std::optional<std::string> problem = change(path("A"));
            if (!problem)
                return testing::AssertionFailure() << "nothing said";
            const std::string expected = "Файл " + list.string() +
                                         " (список скрытых папок) не читается. Нет доступа к файлу";
            if (!problem->starts_with(expected))
                return testing::AssertionFailure() << *problem;
        }
        if (runtime::isFolderHidden(path("Sh")))
            return testing::AssertionFailure() << "a list not read hides nothing";
        return testing::AssertionSuccess();
    }));
    ASSERT_EQ(::chmod(list.c_str(), 0644), 0);
    EXPECT_EQ(hiddenList(), "myprivate\nnotes\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        ++entries;
    EXPECT_EQ(entries, 4); // Sh, A, B, .hidden
}

// A new list that cannot be written whole (a full disk) leaves the old one as it was, and says so.
TEST_F(FolderAttributes, AListThatCannotBeWrittenStaysAsItWasAndSaysSo)
{
    const std::string old = "myprivate\n" + manyLines(100'000);
    writeFile(m_dir / ".hidden", old);
    std::optional<std::string> problem;
    {
        const testing_support::FileSizeLimit full(50'000);
        problem = runtime::setFolderHidden(path("A"));
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, "Файл " + (m_dir / ".hidden").string() +
                            " (список скрытых папок) не записан. Диск заполнен: на нём не осталось "
                            "места.");
    EXPECT_TRUE(sameText(hiddenList(), old));
    EXPECT_FALSE(runtime::isFolderHidden(path("A")));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        ++entries;
    EXPECT_EQ(entries, 4) << "no work file left";
}

} // namespace
