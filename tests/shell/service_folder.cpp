// SPDX-License-Identifier: GPL-3.0-or-later
// The service folder's at-rest form as start-up, shutdown, provisioning and varnel-init's
// commands all read and change it: the filler behind a service text, the journal rebuilt from
// its lines, the key file's key, and the order of a signed change when the new file cannot go in
// place.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "TempDir.h"
#include "runtime/FileReplacement.h"
#include "shell/Journal.h"
#include "shell/ServiceFolder.h"

namespace {

namespace fs = std::filesystem;
using varnel::files::Sh;

// Blanks after the last line end are filler as long as there are at most seven; eight would fill a
// block of their own and are kept as a line. The text's total length plays no part: "a", its line
// end and seven blanks make 10 bytes, and the blanks are still dropped.
TEST(ServiceFolder, TheFillerBehindTheLastLineEndIsDroppedAndNothingElse)
{
    struct Case {
        const char* name;
        std::string plain;
        std::vector<std::string> lines;
    };
    // One character that is not a blank makes the tail a line, and its leading blanks are then
    // kept. The 0x1A byte ends the text, so the "b" behind it is never seen and the blank before
    // it becomes filler. That literal is written in two pieces because the b would otherwise be
    // read as a further hex digit of the escape.
    const std::vector<Case> cases = {
        {"two filler bytes", "a\r\nb\r\n  ", {"a", "b"}},
        {"seven filler bytes", "a\r\n       ", {"a"}},
        {"eight blanks are a line of a whole block", "a\r\n        ", {"a", "        "}},
        {"blanks with a line end are a line", "a\r\n  \r\n", {"a", "  "}},
        {"a last line of text is kept", "a\r\n   x", {"a", "   x"}},
        {"a text of filler alone", "   ", {}},
        {"the filler before an end-of-text byte",
         "a\r\n \x1A"
         "b\r\n",
         {"a"}},
        {"a lone CR is no line end", "a\r\n \r", {"a"}},
        {"an LF ends a line as CR LF does", "a\n ", {"a"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(varnel::serviceTextLines(c.plain), c.lines);
    }
}

// The rebuilt journal has a fixed number of body lines: surplus lines are cut, absent ones become
// empty lines, and the closing tag follows.
TEST(ServiceFolder, TheRebuiltJournalIsItsBodyLinesAndTheClosingTag)
{
    // Builds the expected text apart from the code under test, with an empty line for each body
    // line that the list does not supply.
    const auto journalOf = [](const std::vector<std::string>& lines) {
        std::string text;
        for (int i = 0; i < varnel::Journal::kBodyLines; ++i)
            text += (i < static_cast<int>(lines.size()) ? lines[i] : std::string()) + "\r\n";
        return text + std::string(varnel::Journal::kClosingTag) + "\r\n";
    };
    std::string longer;
    std::vector<std::string> body;
    // The text gets two lines more than a journal holds, while the expected body stops at the
    // limit, so a surplus line let through would show before the closing tag.
    for (int i = 0; i < varnel::Journal::kBodyLines + 2; ++i) {
        longer += "line " + std::to_string(i) + "\r\n";
        if (i < varnel::Journal::kBodyLines)
            body.push_back("line " + std::to_string(i));
    }
    EXPECT_EQ(varnel::rebuiltJournal(longer), journalOf(body));
    // The three blanks at the end are filler and must not turn up as a third body line.
    EXPECT_EQ(varnel::rebuiltJournal(std::string("<a>\r\n<b>\r\n   ")), journalOf({"<a>", "<b>"}));
}

// The outcome tells how reading the file went, the key whether its first line held a number. A
// file can be Read and still give no key, so a caller has to look at both.
TEST(ServiceFolder, TheKeyIsTheFirstLineOfTheKeyFile)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::int64_t> key;
    };
    // The longest line is 64 characters: 63 blanks and a digit are accepted, 64 blanks and a digit
    // are not, although the number is the same.
    const std::vector<Case> cases = {
        {"a drawn key", "123456780123456\r\n", 123456780123456},
        {"without a line end", "42", 42},
        {"leading blanks", "  42\r\n", 42},
        {"the lowest number", "-9223372036854775808\r\n", INT64_MIN},
        {"further lines are not read", "7\r\nnot a key\r\n", 7},
        {"a line of the longest length", std::string(63, ' ') + "1", 1},
        {"a line over the longest length", std::string(64, ' ') + "1", std::nullopt},
        {"an end-of-text byte ends the line",
         "12\x1A"
         "34",
         12},
        {"an empty first line", "\r\n123\r\n", std::nullopt},
        {"no number", "key\r\n", std::nullopt},
        {"an empty file", "", std::nullopt},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::writeFile(dir / "key", c.text);
        const varnel::StoredKey stored = varnel::readStoredKey(dir / "key");
        EXPECT_EQ(stored.outcome, runtime::WholeFile::Outcome::Read);
        EXPECT_EQ(stored.key, c.key);
    }

    using Outcome = runtime::WholeFile::Outcome;
    // The link leads to a regular file that was read without trouble in the loop above, so the
    // outcome Link shows that links are not followed.
    fs::create_symlink(dir / "key", dir / "link");
    fs::create_directory(dir / "folder");
    // No process writes to this pipe, and a plain blocking open for reading would wait forever, so
    // the reader has to get to NotRegular without such a wait.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const auto& [name, outcome] :
         std::vector<std::pair<std::string, Outcome>>{{"missing", Outcome::Missing},
                                                      {"link", Outcome::Link},
                                                      {"folder", Outcome::NotRegular},
                                                      {"fifo", Outcome::NotRegular}}) {
        SCOPED_TRACE(name);
        const varnel::StoredKey stored = varnel::readStoredKey(dir / name);
        EXPECT_EQ(stored.outcome, outcome);
        EXPECT_FALSE(stored.key);
    }
}

// A change whose new file cannot go in place (a folder with files in it stands under the name)
// leaves the folder as it was: the old signature, and no pending one.
TEST(ServiceFolder, ASignedChangeThatCannotGoInPlaceLeavesNoPendingSignature)
{
    testing_support::TempDir dir;
    const fs::path folder = dir / Sh;
    // The entry's paths start from the work folder, and the folder used here already ends in Sh,
    // so only their last parts are appended.
    const varnel::ServiceFile& file = varnel::kServiceFiles[varnel::kWarnFile];
    fs::create_directories(folder / file.sealed.filename() / "inside");
    testing_support::writeFile(folder / file.signature.filename(), "old sig!");

    EXPECT_ANY_THROW(varnel::putInPlaceSigned(folder, file, folder / file.sealed.filename(),
                                              "sealed bytes", "new sig!",
                                              {.replaceAnyEntry = true}));
    // symlink_status looks at the entry itself; a plain exists would follow a link and report a
    // dangling one as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / file.pending.filename())));
    EXPECT_EQ(testing_support::readFile(folder / file.signature.filename()), "old sig!");

    // With the obstacle gone the same call must succeed, which shows that the failed attempt left
    // nothing in its way. The new signature then stands under its final name and the pending one
    // is gone.
    fs::remove_all(folder / file.sealed.filename());
    varnel::putInPlaceSigned(folder, file, folder / file.sealed.filename(), "sealed bytes",
                             "new sig!", {.replaceAnyEntry = true});
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / file.pending.filename())));
    EXPECT_EQ(testing_support::readFile(folder / file.signature.filename()), "new sig!");
    EXPECT_EQ(testing_support::readFile(folder / file.sealed.filename()), "sealed bytes");
}

} // namespace
