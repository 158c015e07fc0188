// SPDX-License-Identifier: GPL-3.0-or-later
// The text an unsealing gives back: line ends as they were, the filler cut, the text mode of
// runtime::TextModeScanner for what a text cannot carry, whatever pieces the chunks make.
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "cipher/TextRestore.h"
#include "runtime/BinaryFile.h"

namespace {

using testing_support::readFile;

// Passed to finish when the number of filler bytes is not known; the rows below that use it then
// lose up to seven blanks at the end.
constexpr int kUnknown = cipher::TextRestore::kUnknownFiller;

// deciphered still carries its filler, filler goes to finish, and text is what the file must hold.
// Both texts are std::string so that a NUL inside them counts as a byte.
struct Case {
    const char* name;
    std::string deciphered;
    int filler;
    std::string text;
};

// Known and unknown counts differ on the same kind of input: "ab" and seven blanks with a count of
// 5 keeps two blanks, while "ab" and nine blanks with no count loses seven and keeps two as well.
const Case kCases[] = {
    {"LF lines and their last line end", "one\ntwo\n", 0, "one\ntwo\n"},
    {"CR LF lines", "one\r\ntwo\r\n", 0, "one\r\ntwo\r\n"},
    {"LF and CR LF side by side", "a\nb\r\nc\n\r\nd", 0, "a\nb\r\nc\n\r\nd"},
    {"known filler after a line end", "ab\n     ", 5, "ab\n"},
    {"known filler after a text", "abc     ", 5, "abc"},
    {"known filler keeps blanks of the text", "ab       ", 5, "ab  "},
    {"unknown filler: the blanks at the end", "abc     ", kUnknown, "abc"},
    {"unknown filler: at most seven", std::string("ab") + std::string(9, ' '), kUnknown, "ab  "},
    {"unknown filler: none there", "abcdefgh", kUnknown, "abcdefgh"},
    {"unknown filler: blanks before a line end stay", "ab  \n", kUnknown, "ab  \n"},
    {"a count longer than the text cuts nothing", "abc", 5, "abc"},
    {"a CR without LF is dropped", "a\rb\r\rc\r\n", 0, "abc\r\n"},
    {"a CR at the very end is dropped", "ab\r     ", 5, "ab"},
    {"0x1A ends the text",
     "ab\ncd\x1A"
     "ef\ngh",
     0, "ab\ncd"},
    {"a CR before 0x1A goes too", "ab\r\x1A\n", 0, "ab"},
    {"filler after 0x1A", "ab\x1A     ", 5, "ab"},
    {"empty", "", kUnknown, ""},
    {"only filler", "       ", kUnknown, ""},
    {"NUL and high bytes pass", std::string("a\0\xFF\xFE", 4), 0, std::string("a\0\xFF\xFE", 4)},
};

// Needs first <= second <= bytes.size(), or the subtractions below wrap round. The inner block
// destroys the writer before the file is read back.
std::string restore(const std::string& bytes, int filler, std::size_t first, std::size_t second,
                    const std::filesystem::path& file)
{
    {
        runtime::BinaryFile out = runtime::BinaryFile::create(file);
        cipher::TextRestore text(out);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        text.feed(data, first);
        text.feed(data + first, second - first);
        text.feed(data + second, bytes.size() - second);
        text.finish(filler);
        out.close();
    }
    return readFile(file);
}

TEST(TextRestore, GivesTheTextBackAsItWasSealedWhereverThePiecesAreCut)
{
    testing_support::TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Tries every pair of cuts, empty pieces included: eight bytes give 45 runs, and the empty
        // text still gets one. Each run writes the same file anew.
        for (std::size_t first = 0; first <= c.deciphered.size(); ++first)
            for (std::size_t second = first; second <= c.deciphered.size(); ++second)
                ASSERT_EQ(restore(c.deciphered, c.filler, first, second, dir / "out"), c.text)
                    << "cut at " << first << " and " << second;
    }
}

TEST(TextRestore, ALongTextPassesWhole)
{
    // More than the writer gathers, in pieces of a chunk: nothing lost or doubled at a seam.
    std::string text;
    for (int i = 0; text.size() < 400'000; ++i)
        text += std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    testing_support::TempDir dir;
    {
        runtime::BinaryFile out = runtime::BinaryFile::create(dir / "out");
        cipher::TextRestore restore(out);
        // Three blanks of filler, matching the count given to finish below.
        const std::string deciphered = text + "   ";
        for (std::size_t at = 0; at < deciphered.size(); at += 16384)
            restore.feed(reinterpret_cast<const std::uint8_t*>(deciphered.data()) + at,
                         std::min<std::size_t>(16384, deciphered.size() - at));
        restore.finish(3);
        out.close();
    }
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 400,000 bytes.
    EXPECT_TRUE(readFile(dir / "out") == text);
}

} // namespace
