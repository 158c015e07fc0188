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
#include "TextModeCases.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
#include "runtime/TextFile.h"

namespace {

using runtime_tests::throwsText;
using testing_support::readAll;
using testing_support::ReadCase;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::textModeCases;
using testing_support::writeFile;

// Tests TextReader, TextWriter and readLineAt on real files, in a temporary folder for each test
// or, for the full disk, on /dev/full. Reader tests put raw bytes on disk and compare the lines
// that come back; writer tests write text and compare the raw bytes, in places while the writer is
// still open, to see what has left its buffer. throwsText checks a failure by exception type, text
// and number: 2 for a missing file, 5 for refused access, 101 for a full disk, 103 for closing a
// writer that is not open.
TEST(TextReader, ReadsLinesInTextMode)
{
    TempDir dir;
    for (const ReadCase& c : textModeCases()) {
        writeFile(dir / "t.txt", c.bytes);
        EXPECT_EQ(readAll(dir / "t.txt"), c.lines) << c.name;
    }
}

TEST(TextReader, ReadingPastTheEndGivesEmptyText)
{
    TempDir dir;
    writeFile(dir / "t.txt", "only");
    runtime::TextReader reader = runtime::TextReader::open(dir / "t.txt");
    EXPECT_FALSE(reader.eof());
    EXPECT_EQ(reader.readLine(), "only");
    // The last line has no line break, so eof must turn true right after it, not only after a
    // further read.
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(reader.eof());
}

TEST(TextReader, MissingFileIsFileNotFound)
{
    TempDir dir;
    // A missing folder on the way must give the same error as a missing file.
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
    // Root may read a file whatever its mode bits say, so the open has to run as an ordinary user
    // to be refused.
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
    // A closed reader throws, unlike an open one at the end of its file, which gives empty text.
    EXPECT_THROW(reader.readLine(), runtime::InOutError);
}

TEST(TextWriter, WritesLinesWithCrLf)
{
    TempDir dir;
    runtime::TextWriter writer = runtime::TextWriter::create(dir / "w.txt");
    writer.writeLine("first");
    writer.write("sec");
    writer.write("ond");
    // The empty text only ends the line that the two writes began; write itself adds no break, so
    // "tail" stays without one.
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
    // The writer is still open and was not flushed, so writeLine itself must have passed the line
    // on to the file.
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
    // Nothing was written before the close, so it is create that must have dropped the old
    // content.
    EXPECT_EQ(readFile(dir / "w.txt"), "");

    runtime::TextWriter fresh = runtime::TextWriter::create(dir / "new.txt");
    fresh.close();
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type; 0600 is read and write for
    // the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TextWriter, AppendsBehindWhatIsThere)
{
    TempDir dir;
    writeFile(dir / "log.txt", "old line\r\npartial");
    runtime::TextWriter writer = runtime::TextWriter::append(dir / "log.txt");
    writer.writeLine(" new");
    writer.close();
    // The old text ended without a break, and append adds none, so the new text continues that
    // line.
    EXPECT_EQ(readFile(dir / "log.txt"), "old line\r\npartial new\r\n");
}

TEST(TextWriter, AppendingToAMissingFileIsFileNotFound)
{
    TempDir dir;
    EXPECT_TRUE(throwsText<runtime::InOutError>(
        [&] { runtime::TextWriter::append(dir / "none.txt"); }, "File not found", 2));
    // A failed append must not leave an empty file behind, as an open that creates missing files
    // would.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

TEST(TextWriter, ClosingWhatIsNotOpenIsIoError103)
{
    TempDir dir;
    runtime::TextWriter never;
    // The second round shows that a failed close leaves the writer as it was, with the same error
    // again.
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
        // A skip in SetUp also keeps the test body from running, so no test goes on to open a
        // missing device.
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
    // This short text only goes into the buffer and must not throw here; the error belongs to the
    // flush below.
    writer.write("buffered");
    expectDiskFull([&] { writer.flush(); });
}

TEST_F(TextWriterOnFullDisk, CloseReportsWhatWasStillBuffered)
{
    runtime::TextWriter writer = runtime::TextWriter::append("/dev/full");
    writer.write("buffered");
    expectDiskFull([&] { writer.close(); });
    // The close fails but still counts: the writer must not stay open after its error.
    EXPECT_FALSE(writer.isOpen());
}

TEST_F(TextWriterOnFullDisk, ALongWriteReportsIt)
{
    runtime::TextWriter writer = runtime::TextWriter::append("/dev/full");
    const std::string big(1 << 20, 'x'); // larger than any stdio buffer
    // 1 << 20 is 1048576 bytes, too many to hold back, so the error must come out of write itself,
    // without a flush.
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
            // The limit leaves room for 10 bytes, while the line takes 34 with its break, so its
            // beginning could reach the file before the write fails.
            const testing_support::FileSizeLimit limit(whole.size() + 10);
            EXPECT_TRUE(throwsText<runtime::InOutError>(
                [&] { writer.writeLine("a line longer than the room left"); }, "Disk full", 101));
        }
        EXPECT_EQ(readFile(path), whole);
        // The next line must start right behind the last whole one: neither the writer's position
        // nor its buffer may keep anything of the failed line, which would otherwise surface here
        // or at the close.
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
        // The index counts the lines to skip: with 3, the lines "3", "first?" and "second?" are
        // passed over and "third?" is returned.
        std::string line = runtime::readLineAt(reader, index);
        reader.close();
        return line;
    };
    EXPECT_EQ(lineAt(path, 0), "3");
    EXPECT_EQ(lineAt(path, 1), "first?");
    EXPECT_EQ(lineAt(path, 3), "third?");
    // The file has four lines, so index 4 is the first one past the end and gives empty text, not
    // an error.
    EXPECT_EQ(lineAt(path, 4), "");
    EXPECT_EQ(lineAt(path, 1000), "");
    // A negative index skips nothing and gives the first line.
    EXPECT_EQ(lineAt(path, -5), "3");
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(lineAt(dir / "empty.txt", 0), "");
}

TEST(ReadLineAt, MissingFileIsFileNotFound)
{
    TempDir dir;
    EXPECT_TRUE(throwsText<runtime::InOutError>(
        [&] {
            // The error comes from this open, so readLineAt is not reached.
            runtime::TextReader reader = runtime::TextReader::open(dir / "Quest.txt");
            runtime::readLineAt(reader, 1);
        },
        "File not found", 2));
}

} // namespace
