// SPDX-License-Identifier: GPL-3.0-or-later
// The two texts an unsealing gives back, whatever pieces the chunks make: the shell's trim (the
// lines of the text mode joined by CR LF, the last one cut) and tessik's restore (line ends as
// they were, the filler cut, the text mode for what a text cannot carry).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Expect.h"
#include "TempDir.h"
#include "TextModeCases.h"
#include "cipher/TextMode.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"

namespace {

using runtime_tests::throwsText;
using testing_support::joinedAndCut;
using testing_support::readAll;
using testing_support::ReadCase;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::textModeCases;
using testing_support::writeFile;

// ---- The shell's trim ----

TEST(TextTrim, GivesTheLinesOfTheReaderWithTheLastOneCut)
{
    TempDir dir;
    for (const ReadCase& c : textModeCases()) {
        for (const int cut : {0, 1, 2, 3, 7, 300, -1}) {
            writeFile(dir / "t.txt", c.bytes);
            cipher::trimTextFile(dir / "t.txt", cut);
            EXPECT_TRUE(readFile(dir / "t.txt") == joinedAndCut(c.lines, cut))
                << c.name << ", cut " << cut;
        }
    }
}

// Every table of the trim runs over both of its scanners.
using Scan = cipher::TextTrim::Scan;

class TrimScanner : public testing::TestWithParam<Scan> {
protected:
    // The trim of `text` by `cut` through this scanner, fed `piece` bytes at a time.
    std::string trimmed(const std::string& text, int cut, std::size_t piece)
    {
        {
            runtime::BinaryFile out = runtime::BinaryFile::create(dir / "out");
            cipher::TextTrim trim(out, cut, GetParam());
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
            for (std::size_t at = 0; at < text.size(); at += piece)
                trim.feed(bytes + at, std::min(piece, text.size() - at));
            trim.finish();
            out.close();
        }
        return readFile(dir / "out");
    }

    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Scanners, TrimScanner, testing::Values(Scan::CrLfRuns, Scan::PerLine),
                         [](const testing::TestParamInfo<Scan>& info) {
                             return info.param == Scan::CrLfRuns ? "CrLfRuns" : "PerLine";
                         });

TEST_P(TrimScanner, GivesTheLinesOfTheReaderWithTheLastOneCut)
{
    // In the pieces of unsealing (16384 bytes), in pieces that cut the 64-byte runs, and byte by
    // byte.
    for (const ReadCase& c : textModeCases()) {
        for (const int cut : {0, 1, 3, 7, 300, -1}) {
            for (const std::size_t piece : {std::size_t{16384}, std::size_t{37}, std::size_t{1}}) {
                if (piece == 1 && c.bytes.size() > 1000)
                    continue;
                EXPECT_TRUE(trimmed(c.bytes, cut, piece) == joinedAndCut(c.lines, cut))
                    << c.name << ", cut " << cut << ", pieces of " << piece;
            }
        }
    }
}

TEST_P(TrimScanner, DrawnTextsGiveTheLinesOfTheReader)
{
    // Texts drawn from the bytes that matter to the text mode, long runs of CR LF lines among
    // them, so that every scanner meets each line end and 0x1A at every offset of a run.
    std::mt19937 draw(22);
    const std::vector<std::string> pieces = {"\r\n",
                                             "\r\n",
                                             "\r\n",
                                             "\n",
                                             "\r",
                                             "\x1A",
                                             "a",
                                             "bc",
                                             std::string(61, 'd'),
                                             std::string(5, ' ')};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (std::size_t n = draw() % 120; n > 0; --n) {
            text += pieces[draw() % pieces.size()];
            if (draw() % 8 == 0)
                text += std::string(draw() % 70, 'x') + "\r\n";
        }
        writeFile(dir / "t.txt", text);
        const std::vector<std::string> lines = readAll(dir / "t.txt");
        const int cut = static_cast<int>(draw() % 8);
        EXPECT_TRUE(trimmed(text, cut, 16384) == joinedAndCut(lines, cut)) << "round " << round;
        EXPECT_TRUE(trimmed(text, cut, 1 + draw() % 100) == joinedAndCut(lines, cut))
            << "round " << round;
    }
}

TEST_P(TrimScanner, AnyCutOfThePiecesGivesTheSameText)
{
    // Unsealing feeds the trim whatever pieces the chunks make; a CR, its LF and the held-back
    // bytes of the last line may each fall on either side of a cut.
    const std::string text = "ab\r\ncd\ref\r\r\ngh\nlast line";
    for (std::size_t first = 0; first <= text.size(); ++first) {
        for (std::size_t second = first; second <= text.size(); ++second) {
            {
                runtime::BinaryFile out = runtime::BinaryFile::create(dir / "out");
                cipher::TextTrim trim(out, 5, GetParam());
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
                trim.feed(bytes, first);
                trim.feed(bytes + first, second - first);
                trim.feed(bytes + second, text.size() - second);
                trim.finish();
                out.close();
            }
            EXPECT_EQ(readFile(dir / "out"), "ab\r\ncdef\r\ngh\r\nlast") << first << ", " << second;
        }
    }
}

TEST(TextTrim, ReplacingLeavesNoOtherFileAndAMissingFileIsFileNotFound)
{
    TempDir dir;
    writeFile(dir / "t.txt", "one\ntwo   ");
    cipher::trimTextFile(dir / "t.txt", 3);
    EXPECT_EQ(readFile(dir / "t.txt"), "one\r\ntwo");
    EXPECT_EQ(testing_support::folderEntries(dir.path()), std::set<std::string>{"t.txt"});

    EXPECT_TRUE(throwsText<runtime::InOutError>([&] { cipher::trimTextFile(dir / "none.txt", 0); },
                                                "File not found", 2));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

// A trim's work file is held locked while it lives: where it bears a name (a file system without
// unnamed files), a sweep of its folder by another process, which takes every work file that
// nobody holds, leaves it, and the trimmed text still replaces the file.
TEST(TextTrim, ALiveWorkFileOutlivesAnotherProcesssSweep)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named work file" : "unnamed work file");
        runtime::FileReplacement::useNamedWorkFiles(named);
        const runtime::OnExit unnamedAgain(
            [] { runtime::FileReplacement::useNamedWorkFiles(false); });
        TempDir dir;
        writeFile(dir / "t.txt", "old");
        int sweeps = 0;
        std::string error;
        try {
            cipher::writeTrimmedText(dir / "t.txt", 0, [&](cipher::TextTrim& trim) {
                const std::string first = "one\n";
                trim.feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
                std::fflush(nullptr);
                const pid_t child = ::fork();
                if (child == 0) {
                    runtime::FileReplacement::removeLeftovers(
                        dir.path(), runtime::FileReplacement::Sharing::Owned);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                ++sweeps;
                const std::string rest = "two";
                trim.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
            });
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(sweeps, 1);
        EXPECT_EQ(error, "");
        EXPECT_EQ(readFile(dir / "t.txt"), "one\r\ntwo");
        EXPECT_EQ(testing_support::folderEntries(dir.path()), std::set<std::string>{"t.txt"});
    }
}

// ---- tessik's restore ----

constexpr int kUnknown = cipher::TextRestore::kUnknownFiller;

struct Case {
    const char* name;
    std::string deciphered;
    int filler;
    std::string text;
};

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
        const std::string deciphered = text + "   ";
        for (std::size_t at = 0; at < deciphered.size(); at += 16384)
            restore.feed(reinterpret_cast<const std::uint8_t*>(deciphered.data()) + at,
                         std::min<std::size_t>(16384, deciphered.size() - at));
        restore.finish(3);
        out.close();
    }
    EXPECT_TRUE(readFile(dir / "out") == text);
}

// The restore as the text mode defines it, byte by byte: a CR stays only right before its LF,
// and the text ends at the first 0x1A.
std::string restoredByModel(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
        if (bytes[i] != '\r')
            text += bytes[i];
        else if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            text += bytes[i];
    }
    return text;
}

std::string restoredInPieces(const std::string& bytes, std::size_t piece,
                             const std::filesystem::path& file)
{
    {
        runtime::BinaryFile out = runtime::BinaryFile::create(file);
        cipher::TextRestore text(out);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            text.feed(data + at, std::min(piece, bytes.size() - at));
        text.finish(0);
        out.close();
    }
    return readFile(file);
}

TEST(TextRestore, KeepsWhatTheTextModeKeepsAroundTheRunsItTakesWhole)
{
    // The restore takes runs of whole lines 64 bytes at a time: the table of the text mode, whose
    // line ends and 0x1A bytes sit on the edges of those runs, and texts drawn from the bytes that
    // matter, in the pieces of unsealing and in pieces that cut the runs.
    TempDir dir;
    std::vector<std::string> texts;
    for (const ReadCase& c : textModeCases())
        texts.push_back(c.bytes);
    std::mt19937 draw(23);
    const std::vector<std::string> pieces = {
        "\r\n", "\n", "\n", "\r", "a", std::string(61, 'd'), std::string(5, ' ')};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (std::size_t n = draw() % 120; n > 0; --n)
            text += draw() % 64 == 0 ? std::string("\x1A") : pieces[draw() % pieces.size()];
        texts.push_back(text);
    }
    for (std::size_t k = 0; k < texts.size(); ++k) {
        for (const std::size_t piece : {std::size_t{16384}, std::size_t{37}, std::size_t{1}}) {
            if (piece == 1 && texts[k].size() > 1000)
                continue;
            EXPECT_TRUE(restoredInPieces(texts[k], piece, dir / "out") == restoredByModel(texts[k]))
                << "text " << k << ", pieces of " << piece;
        }
    }
}

} // namespace
