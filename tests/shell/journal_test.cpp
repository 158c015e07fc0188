// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ShellRig.h"
#include "TempDir.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "shell/Journal.h"

using testing_support::crlfLines;
using testing_support::errorOf;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using varnel::Journal;

namespace {

// A journal in the shell's layout, as saved: tab indents, CR LF, one tag a line.
std::string savedJournal(const std::string& adminPassword = "adminpass")
{
    // Gives 31 lines: two opening tags, four users of five lines each, the administrator, two tags
    // between the lists, four rights and two closing tags. Other tests rely on this count and on
    // the exact bytes.
    std::string text = "<Journals>\r\n\t<Users>\r\n";
    for (int slot = 0; slot < 4; ++slot) {
        text += "\t\t<User login=\"\" password=\"\" date=\"0\" date_f=\"0\">\r\n";
        for (int q = 0; q < 3; ++q)
            text += "\t\t\t<Question Ask=\"1\" Ans=\"\" />\r\n";
        text += "\t\t</User>\r\n";
    }
    // The password goes in unescaped, so callers must pass text without quotes, ampersands or
    // angle brackets.
    text += "\t\t<Admin login=\"Admin\" password=\"" + adminPassword +
            "\" date_j=\"21.12.2026 12:00:00\" date_k=\"31.12.2026 12:00:00\" />\r\n";
    text += "\t</Users>\r\n\t<Rights>\r\n";
    for (int slot = 0; slot < 4; ++slot)
        text += "\t\t<Right A=\"0\" B=\"0\" C=\"0\" D=\"0\" E=\"0\" />\r\n";
    text += "\t</Rights>\r\n</Journals>\r\n";
    return text;
}

// Gives each test its own folder with a freshly saved journal already loaded, so tests may change
// or overwrite the file freely.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(path, savedJournal());
        journal.load(path);
    }
    // Must precede `path`, whose initialiser uses it.
    TempDir dir;
    std::filesystem::path path = dir / "Journals.xml";
    Journal journal;
};

} // namespace

TEST_F(JournalTest, ReadsAttributesByPosition)
{
    EXPECT_TRUE(journal.isLoaded());
    // Positions lead down from the root's children: the list, then the entry, then, for a user,
    // the question. All count from 0, so {kUserList, 3, 2} is the third question of the fourth
    // user.
    EXPECT_EQ(journal.attr({varnel::kUserList, varnel::kAdminSlot}, "login"), "Admin");
    EXPECT_EQ(journal.attr({varnel::kUserList, varnel::kAdminSlot}, "date_k"),
              "31.12.2026 12:00:00");
    EXPECT_EQ(journal.attr({varnel::kUserList, 3, 2}, "Ask"), "1");
    EXPECT_EQ(journal.attr({varnel::kRightsList, 3}, "E"), "0");
}

TEST_F(JournalTest, MissingPositionOrAttributeGivesTheLayersError)
{
    struct Case {
        std::initializer_list<int> positions;
        const char* message;
    };
    // The message names the position that failed, at whatever depth. The root has two lists, so 2
    // fails at once; a user has three questions, so 3 fails at the third step; the administrator
    // has no children, so even 0 fails there.
    const Case cases[] = {
        {{2}, "List index out of bounds (2)"},
        {{varnel::kUserList, 5}, "List index out of bounds (5)"},
        {{varnel::kUserList, 0, 3}, "List index out of bounds (3)"},
        {{varnel::kUserList, varnel::kAdminSlot, 0}, "List index out of bounds (0)"},
        {{varnel::kRightsList, 4}, "List index out of bounds (4)"},
        {{-1}, "List index out of bounds (-1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { journal.attr(c.positions, "login"); }), c.message);
        EXPECT_EQ(errorOf([&] { journal.setAttr(c.positions, "login", "x"); }), c.message);
    }
    // Attribute names are case-sensitive: "Login" finds nothing although "login" exists, and a
    // missing attribute is an error, unlike an empty one.
    EXPECT_EQ(errorOf([&] {
                  journal.attr({varnel::kUserList, 0}, "Login");
              }),
              "Could not convert variant of type (Null) into type (String)");
}

TEST(JournalPositions, CountOnlyElementsWhateverTheirNames)
{
    TempDir dir;
    writeFile(dir / "j.xml", "<Journals><!-- users --><x><a n=\"0\"/>text<?pi?><b "
                             "n=\"1\"/></x><y><c n=\"r0\"/></y></Journals>");
    Journal journal;
    journal.load(dir / "j.xml");
    // The comment, the text and the processing instruction are not counted: `a` is 0 and `b` is 1,
    // which leaves nothing at 2.
    EXPECT_EQ(journal.attr({0, 1}, "n"), "1");
    EXPECT_EQ(journal.attr({1, 0}, "n"), "r0");
    EXPECT_EQ(errorOf([&] { journal.attr({0, 2}, "n"); }), "List index out of bounds (2)");
}

TEST(JournalPositions, AnUnloadedJournalHasNoElements)
{
    Journal journal;
    EXPECT_FALSE(journal.isLoaded());
    // The lookup stops at the first position, so the message names 0 and not 4.
    EXPECT_EQ(errorOf([&] { journal.attr({0, 4}, "login"); }), "List index out of bounds (0)");
}

TEST_F(JournalTest, SetAttrChangesOrAddsAndEmptyTextReadsBackEmpty)
{
    journal.setAttr({varnel::kUserList, 1}, "login", "Пётр");
    // An attribute set to empty text still exists and reads back as empty; it must not turn into
    // the Null error of a missing one.
    journal.setAttr({varnel::kUserList, 1}, "password", "");
    journal.setAttr({varnel::kUserList, 1}, "extra", "added");
    EXPECT_EQ(journal.attr({varnel::kUserList, 1}, "login"), "Пётр");
    EXPECT_EQ(journal.attr({varnel::kUserList, 1}, "password"), "");
    EXPECT_EQ(journal.attr({varnel::kUserList, 1}, "extra"), "added");
    EXPECT_EQ(journal.attr({varnel::kUserList, 0}, "login"), "") << "other slots untouched";
}

TEST_F(JournalTest, SaveWritesTheLayoutByteForByte)
{
    const auto out = dir / "out.xml";
    journal.save(out);
    EXPECT_EQ(readFile(out), savedJournal());

    // Non-Latin text must be written as plain UTF-8, not as character references, for the bytes to
    // match.
    journal.setAttr({varnel::kUserList, varnel::kAdminSlot}, "password", "новый пароль");
    journal.save(out);
    EXPECT_EQ(readFile(out), savedJournal("новый пароль"));
}

TEST_F(JournalTest, SavedLinesStayWithinTheLineLimit)
{
    // A slot filled to its longest usual values: 20-character login and password, both Cyrillic.
    const std::string longest = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";
    journal.setAttr({varnel::kUserList, 0}, "login", longest);
    journal.setAttr({varnel::kUserList, 0}, "password", longest);
    journal.setAttr({varnel::kUserList, 0}, "date", "31.12.2026 23:59:58");
    journal.setAttr({varnel::kUserList, 0}, "date_f", "08.01.2027 23:59:58");
    // Forty letters of two bytes each in UTF-8, 80 bytes in all. The user line filled above comes
    // to 165 bytes before its line end.
    journal.setAttr({varnel::kUserList, 0, 0}, "Ans", longest + longest);
    journal.save(path);
    const auto lines = crlfLines(readFile(path));
    ASSERT_EQ(lines.size(), 31u);
    // `size()` counts bytes, so the limit of 255 is checked on the encoded text and not on its
    // letters.
    for (const auto& line : lines)
        EXPECT_LE(line.size(), 255u) << line;
}

TEST_F(JournalTest, ValuesThatLookLikeMarkupOrLineEndsKeepTheLayout)
{
    // An XML parser turns a raw line feed, carriage return or tab in an attribute into a space, so
    // these must be written escaped to survive. The value "&lt;" must come back as those four
    // characters; decoding it once too often would give "<".
    const std::string values[] = {
        "a\"b",       "<User>",    "a&b",         "x'y",  "a>b", "one\ntwo",
        "cr\rlf\r\n", "tab\there", "end\x1Atext", "&lt;", "]]>",
    };
    for (const std::string& value : values) {
        journal.setAttr({varnel::kUserList, 2}, "login", value);
        journal.setAttr({varnel::kUserList, 2, 1}, "Ans", value);
        journal.save(path);
        const std::string text = readFile(path);
        // A raw CR LF in a value would raise the count above 31; the search in each line below
        // catches a lone CR or LF.
        const auto lines = crlfLines(text);
        EXPECT_EQ(lines.size(), 31u) << value;
        EXPECT_EQ(text.find('\x1A'), std::string::npos) << value;
        for (const auto& line : lines)
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << value;
        // A separate journal, so the values compared come from the file and not from the memory of
        // the one that saved it.
        Journal again;
        again.load(path);
        EXPECT_EQ(again.attr({varnel::kUserList, 2}, "login"), value);
        EXPECT_EQ(again.attr({varnel::kUserList, 2, 1}, "Ans"), value);
    }
}

TEST_F(JournalTest, SaveReplacesTheFileThroughATemporaryOne)
{
    journal.setAttr({varnel::kUserList, 0}, "login", "ivan");
    journal.save(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The saved file is readable and writable by its owner alone, with no rights for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // After a successful save, no work file may remain beside the journal.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(runtime::FileReplacement::isWorkFileName(entry.path().filename().string()))
            << entry.path();

    // A folder the save cannot write to: the error, and the old file as it was.
    const std::string before = readFile(path);
    // Without write permission on the folder, no entry can be created or renamed in it, so the
    // replacement cannot take place.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    journal.setAttr({varnel::kUserList, 0}, "login", "petr");
    const std::string error = errorOf([&] { journal.save(path); });
    // Restored before the checks, so that the folder's entries can be removed again whatever their
    // outcome.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    // Root is not bound by the permission bits, so the save would succeed and these expectations
    // would not hold.
    if (::geteuid() != 0) {
        EXPECT_EQ(error, "File access denied");
        EXPECT_EQ(readFile(path), before);
    }
    // A missing parent folder gives a different error from a folder that refuses writing.
    EXPECT_EQ(errorOf([&] { journal.save(dir / "missing" / "j.xml"); }), "File not found");
}

TEST(JournalLoad, FailuresNameTheirCause)
{
    TempDir dir;
    // A missing file has its own message; the cases below exist on disk but fail as XML, with
    // another exception type.
    EXPECT_EQ(errorOf([&] { Journal().load(dir / "none.xml"); }), "File not found");

    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"unclosed", "<Journals><Users>"},
        {"mismatch", "<Journals></Users>"},
        // A journal saved with fewer than 31 lines, after the rebuild: a second root end tag.
        {"second end tag", savedJournal().substr(0, savedJournal().rfind("</Journals>")) +
                               "</Journals>\r\n\r\n</Journals>\r\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "bad.xml", c.text);
        Journal journal;
        // Caught by hand because the message is checked as well as the type; an exception of
        // another kind escapes and fails the test.
        try {
            journal.load(dir / "bad.xml");
            ADD_FAILURE() << c.name << " loaded";
        } catch (const runtime::XmlError& e) {
            EXPECT_NE(std::string(e.what()).find("does not load"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(journal.isLoaded()) << c.name;
    }
}

TEST(JournalLoad, AFailedLoadKeepsTheDocumentItHad)
{
    TempDir dir;
    writeFile(dir / "good.xml", savedJournal("first"));
    writeFile(dir / "bad.xml", "<Journals>");
    Journal journal;
    journal.load(dir / "good.xml");
    // Parsing must not touch the held document until it succeeds. The password "first" occurs only
    // in good.xml, so reading it afterwards proves that the earlier document is still in place.
    EXPECT_THROW(journal.load(dir / "bad.xml"), runtime::XmlError);
    EXPECT_EQ(journal.attr({0, 4}, "password"), "first");
}

TEST(JournalLoad, AnyLayoutLoadsAndSavesInTheShellsLayout)
{
    TempDir dir;
    std::string oneLine = savedJournal();
    std::string compact;
    // Only line ends and tabs are removed. Spaces must stay, since they separate attributes and
    // stand inside the administrator's dates.
    for (char c : oneLine)
        if (c != '\r' && c != '\n' && c != '\t')
            compact += c;
    // The file also opens with an XML declaration. The expected result has none, so saving drops
    // it and rebuilds the indents and line ends.
    writeFile(dir / "j.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + compact);
    Journal journal;
    journal.load(dir / "j.xml");
    journal.save(dir / "j.xml");
    EXPECT_EQ(readFile(dir / "j.xml"), savedJournal());
}
