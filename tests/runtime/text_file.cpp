// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Expect.h"
#include "FileSizeLimit.h"
#include "TempDir.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
#include "runtime/TextFile.h"

namespace {

using runtime_tests::throwsText;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

std::vector<std::string> readAll(const std::filesystem::path& path)
{
    runtime::TextReader reader = runtime::TextReader::open(path);
    std::vector<std::string> lines;
    while (!reader.eof())
        lines.push_back(reader.readLine());
    reader.close();
    return lines;
}

struct ReadCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Texts in the text mode of TextModeScanner and the lines it reads from them. Both readers of text
// mode go through this one table: TextReader must give the lines, and the trim must give them back
// joined by CR LF with the last one cut.
std::vector<ReadCase> textModeCases()
{
    const std::string longLine(300, 'q');
    const std::string overBuffer(4095, 'b'); // the reader takes 4096 bytes at a time
    const std::string overChunk(16383, 'c'); // the trim is fed 16384 bytes at a time
    std::vector<ReadCase> cases = {
        {"empty file", "", {}},
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"no final line end", "one\r\ntwo", {"one", "two"}},
        {"lone CR dropped", "o\rne\r\ntwo\r", {"one", "two"}},
        {"CR CR LF", "one\r\r\ntwo", {"one", "two"}},
        {"empty lines", "\r\n\n\r\nx", {"", "", "", "x"}},
        {"lone CR after a line end starts a line", "one\r\n\r", {"one", ""}},
        {"CR before 0x1A dropped", "a\r\x1A\r\nb", {"a"}},
        {"0x1A ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
        {"0x1A at a line start", "one\r\n\x1Atwo", {"one"}},
        {"0x1A first", "\x1A\r\nx", {}},
        {"long line whole", longLine + "\r\nend", {longLine, "end"}},
        {"UTF-8 bytes kept", "Время действия вышло\r\n", {"Время действия вышло"}},
        {"NUL kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        {"CR LF across the reader's buffer", overBuffer + "\r\nx", {overBuffer, "x"}},
        {"lone CR at the reader's buffer end", overBuffer + "\rx", {overBuffer + "x"}},
        {"0x1A right behind the reader's buffer", overBuffer + "z\x1Ay", {overBuffer + "z"}},
        {"CR LF across the trim's chunk", overChunk + "\r\nlast", {overChunk, "last"}},
        {"last line across the trim's chunk", "a\n" + overChunk + "dd", {"a", overChunk + "dd"}},
    };
    // The trim takes runs of CR LF lines 64 bytes at a time: each kind of line end, and a 0x1A,
    // right before, on and behind the edges of those pieces, with more lines behind it.
    const std::string more(100, 's');
    for (const std::size_t at : {62, 63, 64, 65, 127, 128}) {
        const std::string first(at, 'p');
        const std::vector<std::string> lines = {first, "second", more, "end"};
        const std::string rest = "second\r\n" + more + "\r\nend";
        const std::string where = " at " + std::to_string(at);
        cases.push_back({"CR LF" + where, first + "\r\n" + rest, lines});
        cases.push_back({"LF" + where, first + "\n" + rest, lines});
        cases.push_back({"CR CR LF" + where, first + "\r\r\n" + rest, lines});
        cases.push_back({"lone CR" + where, first + "\r" + rest, {first + "second", more, "end"}});
        cases.push_back({"0x1A" + where, first + "\x1A\r\n" + rest, {first}});
    }
    return cases;
}

// The trim as the lines define it.
std::string joinedAndCut(const std::vector<std::string>& lines, int cut)
{
    if (lines.empty())
        return {};
    std::string text;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        text += lines[i] + "\r\n";
    std::string last = lines.back();
    if (cut >= 1 && static_cast<std::size_t>(cut) <= last.size())
        last.resize(last.size() - static_cast<std::size_t>(cut));
    return text + last;
}

TEST(TextReader, ReadsLinesInTextMode)
{
    TempDir dir;
    for (const ReadCase& c : textModeCases()) {
        writeFile(dir / "t.txt", c.bytes);
        EXPECT_EQ(readAll(dir / "t.txt"), c.lines) << c.name;
    }
}

TEST(TextTrim, GivesTheLinesOfTheReaderWithTheLastOneCut)
{
    TempDir dir;
    for (const ReadCase& c : textModeCases()) {
        for (const int cut : {0, 1, 2, 3, 7, 300, -1}) {
            writeFile(dir / "t.txt", c.bytes);
            runtime::trimTextFile(dir / "t.txt", cut);
            EXPECT_TRUE(readFile(dir / "t.txt") == joinedAndCut(c.lines, cut))
                << c.name << ", cut " << cut;
        }
    }
}

// Every table of the trim runs over both of its scanners.
using Scan = runtime::TextTrim::Scan;

class TrimScanner : public testing::TestWithParam<Scan> {
protected:
    // The trim of `text` by `cut` through this scanner, fed `piece` bytes at a time.
    std::string trimmed(const std::string& text, int cut, std::size_t piece)
    {
        {
            runtime::BinaryFile out = runtime::BinaryFile::create(dir / "out");
            runtime::TextTrim trim(out, cut, GetParam());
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
                runtime::TextTrim trim(out, 5, GetParam());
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
    runtime::trimTextFile(dir / "t.txt", 3);
    EXPECT_EQ(readFile(dir / "t.txt"), "one\r\ntwo");
    EXPECT_EQ(testing_support::folderEntries(dir.path()), std::set<std::string>{"t.txt"});

    EXPECT_TRUE(throwsText<runtime::InOutError>([&] { runtime::trimTextFile(dir / "none.txt", 0); },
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
            runtime::writeTrimmedText(dir / "t.txt", 0, [&](runtime::TextTrim& trim) {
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

TEST(TextReader, ReadingPastTheEndGivesEmptyText)
{
    TempDir dir;
    writeFile(dir / "t.txt", "only");
    runtime::TextReader reader = runtime::TextReader::open(dir / "t.txt");
    EXPECT_FALSE(reader.eof());
    EXPECT_EQ(reader.readLine(), "only");
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(reader.eof());
}

TEST(TextReader, MissingFileIsFileNotFound)
{
    TempDir dir;
    for (const auto& path : {dir / "none.txt", dir / "no-folder" / "x.txt"})
        EXPECT_TRUE(throwsText<runtime::InOutError>([&] { runtime::TextReader::open(path); },
                                                    "File not found", 2))
            << path;
}

TEST(TextReader, ReadsAReadOnlyFile)
{
    TempDir dir;
    writeFile(dir / "ro.txt", "line\r\n");
    ::chmod((dir / "ro.txt").c_str(), 0400);
    EXPECT_EQ(readAll(dir / "ro.txt"), std::vector<std::string>{"line"});
}

TEST(TextReader, UnreadableFileIsAccessDenied)
{
    TempDir dir;
    writeFile(dir / "secret.txt", "x");
    ::chmod((dir / "secret.txt").c_str(), 0000);
    EXPECT_TRUE(runtime_tests::asOrdinaryUser([&] {
        return throwsText<runtime::InOutError>(
            [&] { runtime::TextReader::open(dir / "secret.txt"); }, "File access denied", 5);
    }));
}

TEST(TextReader, ClosingTwiceIsAnError)
{
    TempDir dir;
    writeFile(dir / "t.txt", "x");
    runtime::TextReader reader = runtime::TextReader::open(dir / "t.txt");
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_THROW(reader.close(), runtime::InOutError);
    EXPECT_THROW(reader.readLine(), runtime::InOutError);
}

TEST(TextWriter, WritesLinesWithCrLf)
{
    TempDir dir;
    runtime::TextWriter writer = runtime::TextWriter::create(dir / "w.txt");
    writer.writeLine("first");
    writer.write("sec");
    writer.write("ond");
    writer.writeLine("");
    writer.write("tail");
    writer.close();
    EXPECT_EQ(readFile(dir / "w.txt"), "first\r\nsecond\r\ntail");
}

TEST(TextWriter, EveryWrittenLineIsOnDiskAtOnce)
{
    TempDir dir;
    runtime::TextWriter writer = runtime::TextWriter::create(dir / "w.txt");
    writer.writeLine(" Пользователь a был аннулирован.");
    EXPECT_EQ(readFile(dir / "w.txt"), " Пользователь a был аннулирован.\r\n");
    writer.write("half");
    writer.flush();
    EXPECT_EQ(readFile(dir / "w.txt"), " Пользователь a был аннулирован.\r\nhalf");
}

TEST(TextWriter, CreateEmptiesAndMakesOwnerOnlyFiles)
{
    TempDir dir;
    writeFile(dir / "w.txt", "old content that is longer");
    runtime::TextWriter writer = runtime::TextWriter::create(dir / "w.txt");
    writer.close();
    EXPECT_EQ(readFile(dir / "w.txt"), "");

    runtime::TextWriter fresh = runtime::TextWriter::create(dir / "new.txt");
    fresh.close();
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TextWriter, AppendsBehindWhatIsThere)
{
    TempDir dir;
    writeFile(dir / "log.txt", "old line\r\npartial");
    runtime::TextWriter writer = runtime::TextWriter::append(dir / "log.txt");
    writer.writeLine(" new");
    writer.close();
    EXPECT_EQ(readFile(dir / "log.txt"), "old line\r\npartial new\r\n");
}

TEST(TextWriter, AppendingToAMissingFileIsFileNotFound)
{
    TempDir dir;
    EXPECT_TRUE(throwsText<runtime::InOutError>(
        [&] { runtime::TextWriter::append(dir / "none.txt"); }, "File not found", 2));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

TEST(TextWriter, ClosingWhatIsNotOpenIsIoError103)
{
    TempDir dir;
    runtime::TextWriter never;
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(throwsText<runtime::InOutError>([&] { never.close(); }, "I/O error 103", 103));
    runtime::TextWriter writer = runtime::TextWriter::create(dir / "w.txt");
    writer.close();
    EXPECT_THROW(writer.close(), runtime::InOutError);
    EXPECT_THROW(writer.writeLine("x"), runtime::InOutError);
}

TEST(TextWriter, CreatingInAFolderIsAccessDenied)
{
    // A folder cannot be opened for writing, even by root.
    TempDir dir;
    EXPECT_TRUE(throwsText<runtime::InOutError>([&] { runtime::TextWriter::create(dir.path()); },
                                                "File access denied", 5));
}

TEST(TextWriter, CreatingInAReadOnlyFolderIsAccessDenied)
{
    TempDir dir;
    const runtime_tests::ReadOnlyFolder folder(dir / "ro");
    EXPECT_TRUE(runtime_tests::asOrdinaryUser([&] {
        return throwsText<runtime::InOutError>(
            [&] { runtime::TextWriter::create(folder.path() / "w.txt"); }, "File access denied", 5);
    }));
}

// /dev/full takes the open and refuses every write with ENOSPC.
class TextWriterOnFullDisk : public testing::Test {
protected:
    void SetUp() override
    {
        if (::access("/dev/full", W_OK) != 0)
            GTEST_SKIP() << "/dev/full is not available";
    }
    static void expectDiskFull(const std::function<void()>& step)
    {
        EXPECT_TRUE(throwsText<runtime::InOutError>(step, "Disk full", 101));
    }
};

TEST_F(TextWriterOnFullDisk, WriteLineReportsIt)
{
    runtime::TextWriter writer = runtime::TextWriter::append("/dev/full");
    expectDiskFull([&] { writer.writeLine("lost?"); });
}

TEST_F(TextWriterOnFullDisk, FlushReportsIt)
{
    runtime::TextWriter writer = runtime::TextWriter::append("/dev/full");
    writer.write("buffered");
    expectDiskFull([&] { writer.flush(); });
}

TEST_F(TextWriterOnFullDisk, CloseReportsWhatWasStillBuffered)
{
    runtime::TextWriter writer = runtime::TextWriter::append("/dev/full");
    writer.write("buffered");
    expectDiskFull([&] { writer.close(); });
    EXPECT_FALSE(writer.isOpen());
}

TEST_F(TextWriterOnFullDisk, ALongWriteReportsIt)
{
    runtime::TextWriter writer = runtime::TextWriter::append("/dev/full");
    const std::string big(1 << 20, 'x'); // larger than any stdio buffer
    expectDiskFull([&] { writer.write(big); });
}

TEST(TextWriter, ALineThatDoesNotFitLeavesNoPartOfItAndTheNextOneFollowsTheLastWholeLine)
{
    TempDir dir;
    for (const bool appending : {true, false}) {
        SCOPED_TRACE(appending ? "appending" : "created");
        const auto path = dir / "log.txt";
        writeFile(path, "before\r\n");
        runtime::TextWriter writer =
            appending ? runtime::TextWriter::append(path) : runtime::TextWriter::create(path);
        writer.writeLine("first");
        const std::string whole = readFile(path);
        {
            const testing_support::FileSizeLimit limit(whole.size() + 10);
            EXPECT_TRUE(throwsText<runtime::InOutError>(
                [&] { writer.writeLine("a line longer than the room left"); }, "Disk full", 101));
        }
        EXPECT_EQ(readFile(path), whole);
        writer.writeLine("next");
        writer.close();
        EXPECT_EQ(readFile(path), whole + "next\r\n");
    }
}

TEST(ReadLineAt, SkipsThenReads)
{
    TempDir dir;
    writeFile(dir / "Quest.txt", "3\r\nfirst?\r\nsecond?\r\nthird?");
    const auto path = dir / "Quest.txt";
    // Each read opens the file afresh, as the periodic question does.
    const auto lineAt = [](const std::filesystem::path& file, int index) {
        runtime::TextReader reader = runtime::TextReader::open(file);
        std::string line = runtime::readLineAt(reader, index);
        reader.close();
        return line;
    };
    EXPECT_EQ(lineAt(path, 0), "3");
    EXPECT_EQ(lineAt(path, 1), "first?");
    EXPECT_EQ(lineAt(path, 3), "third?");
    EXPECT_EQ(lineAt(path, 4), "");
    EXPECT_EQ(lineAt(path, 1000), "");
    EXPECT_EQ(lineAt(path, -5), "3");
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(lineAt(dir / "empty.txt", 0), "");
}

TEST(ReadLineAt, MissingFileIsFileNotFound)
{
    TempDir dir;
    EXPECT_TRUE(throwsText<runtime::InOutError>(
        [&] {
            runtime::TextReader reader = runtime::TextReader::open(dir / "Quest.txt");
            runtime::readLineAt(reader, 1);
        },
        "File not found", 2));
}

} // namespace
