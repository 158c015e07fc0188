// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Expect.h"
#include "TempDir.h"
#include "runtime/BinaryFile.h"
#include "runtime/RuntimeError.h"

namespace {

using runtime_tests::throwsText;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The two writes are of unequal size and the reads use one block size, so the boundaries of
// writing and reading don't match after the first block. The content has to come back whole all
// the same, and the end of the file has to show as a count of 0, not as an error.
TEST(BinaryFile, WritesAndReadsBackInBlocks)
{
    TempDir dir;
    std::string data;
    // The product is cut to its low byte, so the data runs through all 256 byte values, zeros and
    // both line end characters included: i = 37 gives 259, stored as 3. Any translation of text on
    // the way would change it.
    for (int i = 0; i < 40000; ++i)
        data.push_back(static_cast<char>(i * 7));
    {
        runtime::BinaryFile out = runtime::BinaryFile::create(dir / "b.bin");
        EXPECT_EQ(out.write(data.data(), 16384), 16384u);
        // This single call takes the remaining 23616 bytes, more than one block, and has to report
        // them all as written.
        EXPECT_EQ(out.write(data.data() + 16384, data.size() - 16384), data.size() - 16384);
        out.sync();
        out.close();
    }
    EXPECT_EQ(readFile(dir / "b.bin"), data);

    runtime::BinaryFile in = runtime::BinaryFile::openRead(dir / "b.bin");
    std::array<char, 16384> buffer{};
    std::string back;
    std::size_t n;
    std::size_t reads = 0;
    // Only n bytes of the buffer are fresh. The last block is short, so appending the whole buffer
    // would add leftovers of the block before it.
    while ((n = in.read(buffer.data(), buffer.size())) > 0) {
        back.append(buffer.data(), n);
        ++reads;
    }
    EXPECT_EQ(reads, 3u); // 16384, 16384, 7232, then 0
    EXPECT_EQ(back, data);
    // Reading again at the end keeps giving 0, so a caller may ask once more without an exception.
    EXPECT_EQ(in.read(buffer.data(), buffer.size()), 0u);
    in.close();
}

TEST(BinaryFile, CreateEmptiesAndGivesOwnerOnlyMode)
{
    TempDir dir;
    writeFile(dir / "old.bin", "0123456789");
    // Nothing is written between create and close, so the emptiness checked next comes from create
    // alone.
    runtime::BinaryFile::create(dir / "old.bin").close();
    EXPECT_EQ(readFile(dir / "old.bin"), "");

    runtime::BinaryFile::create(dir / "new.bin").close();
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new.bin").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. A common umask such as 022 takes
    // nothing from 0600, while a file asked for with 0666 would end up as 0644 and fail here.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Mode 0400 gives the owner no write permission, so for an ordinary user this open succeeds only
// if openRead asks for reading alone.
TEST(BinaryFile, OpenReadTakesAReadOnlyFile)
{
    TempDir dir;
    writeFile(dir / "ro.bin", "abc");
    ::chmod((dir / "ro.bin").c_str(), 0400);
    runtime::BinaryFile in = runtime::BinaryFile::openRead(dir / "ro.bin");
    char buffer[8];
    EXPECT_EQ(in.read(buffer, sizeof buffer), 3u);
    // read adds no closing zero, so the string is built from the count.
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(BinaryFile, OpenErrorsCarryTheirTexts)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* text;
    };
    // The lambdas hold dir by reference and run only in the loop below, which is why the files and
    // links they need can be made after the table.
    const Case cases[] = {
        {"missing", [&] { runtime::BinaryFile::openRead(dir / "none"); }, "File not found"},
        {"missing folder", [&] { runtime::BinaryFile::create(dir / "no" / "x"); },
         "File not found"},
        {"folder for writing", [&] { runtime::BinaryFile::create(dir.path()); },
         "File access denied"},
        // A create never follows a link: neither to a file, which would be emptied, nor to
        // nothing, which would be made.
        {"a link for writing", [&] { runtime::BinaryFile::create(dir / "link"); },
         "File access denied"},
        {"a link to nothing for writing", [&] { runtime::BinaryFile::create(dir / "dangling"); },
         "File access denied"},
    };
    writeFile(dir / "kept", "the person's file");
    ::chmod((dir / "kept").c_str(), 0644);
    std::filesystem::create_symlink(dir / "kept", dir / "link");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    // No code is passed, so throwsText compares the type and the exact text and leaves the number
    // unchecked.
    for (const Case& c : cases)
        EXPECT_TRUE(throwsText<runtime::InOutError>(c.open, c.text)) << c.name;
    // A refusal must also leave no trace: the absent parent folder isn't made, the link's target
    // keeps its content and its 0644 mode, and the dangling link's target doesn't come into being.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    EXPECT_EQ(readFile(dir / "kept"), "the person's file");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "kept").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

// A file changed in place: reads and writes at offsets leave the rest of the file as it was, a
// read past the end gives what there is, and a cut or an extension sets the size exactly.
TEST(BinaryFile, AnUpdateReadsWritesAndCutsAtOffsets)
{
    struct Case {
        const char* name;
        std::string before;
        std::function<void(runtime::BinaryFile&)> change;
        std::string after;
    };
    // writeAt and readAt take the buffer, the count and then the offset, counted from 0: "XY" at 3
    // in "abcdefgh" replaces d and e. The expected text with zero bytes needs its length of 4, or
    // the string would end at the first zero.
    const Case cases[] = {
        {"a write inside", "abcdefgh",
         [](runtime::BinaryFile& f) { EXPECT_EQ(f.writeAt("XY", 2, 3), 2u); }, "abcXYfgh"},
        {"a write at the end grows the file", "abc",
         [](runtime::BinaryFile& f) { EXPECT_EQ(f.writeAt("\r\n", 2, 3), 2u); }, "abc\r\n"},
        {"a cut", "line\n   ", [](runtime::BinaryFile& f) { f.truncate(5); }, "line\n"},
        {"an extension with zero bytes", "ab", [](runtime::BinaryFile& f) { f.truncate(4); },
         std::string("ab\0\0", 4)},
        {"reads at offsets move nothing", "0123456789",
         [](runtime::BinaryFile& f) {
             char tail[8] = {};
             EXPECT_EQ(f.readAt(tail, 3, 7), 3u);
             EXPECT_EQ(std::string(tail, 3), "789");
             EXPECT_EQ(f.readAt(tail, 8, 6), 4u); // past the end: what there is
             EXPECT_EQ(std::string(tail, 4), "6789");
             // An offset wholly beyond the ten bytes is an ordinary end of file, not an error.
             EXPECT_EQ(f.readAt(tail, 8, 20), 0u);
             // The position of read() is still at the start.
             EXPECT_EQ(f.read(tail, 2), 2u);
             EXPECT_EQ(std::string(tail, 2), "01");
         },
         "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "f", c.before);
        runtime::BinaryFile file = runtime::BinaryFile::openUpdate(dir / "f");
        EXPECT_EQ(file.size(), c.before.size());
        c.change(file);
        // The size is asked of the file while it is still open, so it has to follow the change
        // without a reopening.
        EXPECT_EQ(file.size(), c.after.size());
        file.close();
        EXPECT_EQ(readFile(dir / "f"), c.after);
    }
}

// An update opens only an existing file, never through a link, and a closed one refuses work.
TEST(BinaryFile, AnUpdateRefusesWhatItMayNotChange)
{
    TempDir dir;
    writeFile(dir / "kept", "the person's file");
    std::filesystem::create_symlink(dir / "kept", dir / "link");
    struct Case {
        const char* name;
        std::filesystem::path path;
        const char* text;
    };
    // The folder is refused at the opening here, while openRead accepts one and fails at the first
    // read.
    const Case cases[] = {
        {"missing", dir / "none", "File not found"},
        {"a link", dir / "link", "File access denied"},
        {"a folder", dir.path(), "File access denied"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(throwsText<runtime::InOutError>(
            [&] { runtime::BinaryFile::openUpdate(c.path); }, c.text))
            << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    EXPECT_EQ(readFile(dir / "kept"), "the person's file");

    runtime::BinaryFile file = runtime::BinaryFile::openUpdate(dir / "kept");
    file.close();
    char c = 0;
    EXPECT_THROW(file.size(), runtime::InOutError);
    EXPECT_THROW(file.readAt(&c, 1, 0), runtime::InOutError);
    EXPECT_THROW(file.writeAt(&c, 1, 0), runtime::InOutError);
    // A cut to 0 that got through would empty the file, which the last check would show.
    EXPECT_THROW(file.truncate(0), runtime::InOutError);
    EXPECT_EQ(readFile(dir / "kept"), "the person's file");
}

TEST(BinaryFile, ReadingAFolderIsAccessDenied)
{
    TempDir dir;
    // The opening stands outside throwsText because it has to succeed: the error belongs to the
    // read.
    runtime::BinaryFile in = runtime::BinaryFile::openRead(dir.path());
    char buffer[8];
    EXPECT_TRUE(throwsText<runtime::InOutError>([&] { in.read(buffer, sizeof buffer); },
                                                "File access denied", 5));
}

// Mode 0000 shuts out even the owner, but root isn't held by it, so the refusal can be seen only
// without root's rights.
TEST(BinaryFile, UnreadableFileIsAccessDenied)
{
    TempDir dir;
    writeFile(dir / "secret", "x");
    ::chmod((dir / "secret").c_str(), 0000);
    EXPECT_TRUE(runtime_tests::asOrdinaryUser([&] {
        return throwsText<runtime::InOutError>(
            [&] { runtime::BinaryFile::openRead(dir / "secret"); }, "File access denied", 5);
    }));
}

// On Linux /dev/full opens normally and fails each write for want of space. The error has to come
// out of write and writeAt themselves, as neither step includes a sync or a close.
TEST(BinaryFile, AFullDiskIsReportedNotDropped)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not available";
    runtime::BinaryFile out = runtime::BinaryFile::create("/dev/full");
    const char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(
        throwsText<runtime::InOutError>([&] { out.write(block, sizeof block); }, "Disk full", 101));
    runtime::BinaryFile update = runtime::BinaryFile::openUpdate("/dev/full");
    EXPECT_TRUE(throwsText<runtime::InOutError>([&] { update.writeAt(block, sizeof block, 0); },
                                                "Disk full", 101));
}

TEST(BinaryFile, ClosedFileRefusesWork)
{
    TempDir dir;
    runtime::BinaryFile out = runtime::BinaryFile::create(dir / "b.bin");
    out.close();
    EXPECT_FALSE(out.isOpen());
    char c = 0;
    EXPECT_THROW(out.write(&c, 1), runtime::InOutError);
    // A second close is an error and not a silent no-op, so a caller closes exactly once.
    EXPECT_THROW(out.close(), runtime::InOutError);

    runtime::BinaryFile moved = runtime::BinaryFile::create(dir / "m.bin");
    // The move hands over the open file together with its path, leaving one owner, and the target
    // can go on writing.
    runtime::BinaryFile target = std::move(moved);
    // What a moved-from file says is what is checked here.
    EXPECT_FALSE(moved.isOpen()); // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_TRUE(target.isOpen());
    EXPECT_EQ(target.path(), dir / "m.bin");
    EXPECT_EQ(target.write("x", 1), 1u);
}

// The whole-file reader: what it refuses unless the caller lets it through, and a pipe read to its
// end but never past the limit, also while its writer is still writing.
TEST(WholeFile, LinksAndPipesOnlyWhenLetThroughAndNeverPastTheLimit)
{
    using Outcome = runtime::WholeFile::Outcome;
    TempDir dir;
    writeFile(dir / "key", "123\n");
    std::filesystem::create_symlink(dir / "key", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const runtime::WholeFileReach plain{};
    const runtime::WholeFileReach links{.followLinks = true};
    // Pipes need followLinks too, because the path under /proc/self/fd used below is itself a
    // link.
    const runtime::WholeFileReach pipes{.followLinks = true, .acceptPipe = true};
    const std::filesystem::path piped = "pipe"; // stands for a pipe made for the case
    // The limit is inclusive: five bytes with a limit of 5 are read, six give TooLarge, and a
    // refusal hands back no bytes at all. The FIFO with no writer has to come back empty at once,
    // where a plain blocking open would wait for one. The endless /dev/zero is turned down for its
    // kind, not its size.
    const struct {
        const char* name;
        std::filesystem::path path;
        runtime::WholeFileReach reach;
        std::string written; // into the pipe by a writer that writes after the read began
        std::uint64_t limit;
        Outcome outcome;
        std::string bytes;
    } cases[] = {
        {"a file", dir / "key", plain, "", 16, Outcome::Read, "123\n"},
        {"a link", dir / "link", plain, "", 16, Outcome::Link, ""},
        {"a link followed", dir / "link", links, "", 16, Outcome::Read, "123\n"},
        {"a FIFO", dir / "fifo", links, "", 16, Outcome::NotRegular, ""},
        {"a FIFO with no writer", dir / "fifo", pipes, "", 16, Outcome::Read, ""},
        {"a pipe", piped, links, "456\n", 16, Outcome::NotRegular, ""},
        {"a pipe let through", piped, pipes, "456\n", 16, Outcome::Read, "456\n"},
        {"a pipe at the limit", piped, pipes, "45678", 5, Outcome::Read, "45678"},
        {"a pipe past the limit", piped, pipes, "456789", 5, Outcome::TooLarge, ""},
        {"a device", "/dev/zero", pipes, "", 16, Outcome::NotRegular, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path path = c.path;
        int ends[2] = {-1, -1};
        pid_t writer = -1;
        if (path == piped) {
            ASSERT_EQ(::pipe(ends), 0);
            writer = ::fork();
            // The child leaves by _exit, so it runs no destructors and the temporary folder stays
            // for the parent. The parent closes its own writing end before it reads: with that end
            // open the pipe would never reach its end and the read would hang.
            if (writer == 0) {
                ::close(ends[0]);
                ::usleep(50 * 1000);
                (void)!::write(ends[1], c.written.data(), c.written.size());
                ::_exit(0);
            }
            ::close(ends[1]);
            // The name leads to the pipe only while ends[0] is open, so that end is closed after
            // the read.
            path = "/proc/self/fd/" + std::to_string(ends[0]); // as /dev/stdin or <(...) are
        }
        runtime::WholeFile whole = runtime::readWholeRegular(path, c.limit, c.reach);
        if (writer > 0) {
            ::close(ends[0]);
            // The status is collected only to reap the child. When the pipe is refused, the
            // reading end may be closed before the child writes, and SIGPIPE then ends it, which
            // is no failure of the case.
            int status = 0;
            ::waitpid(writer, &status, 0);
        }
        EXPECT_EQ(whole.outcome, c.outcome);
        EXPECT_EQ(whole.bytes, c.bytes);
    }
}

} // namespace
