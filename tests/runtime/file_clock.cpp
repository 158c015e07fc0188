// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Expect.h"
#include "TempDir.h"
#include "runtime/Clock.h"
#include "runtime/DateTime.h"
#include "runtime/RuntimeError.h"

namespace {

using testing_support::TempDir;

// The system's fine clock: a file's time may come from it, and std::time's coarse second can
// still lag behind such a time just after a second turns.
runtime::DateTime nowInLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t t = now.tv_sec;
    std::tm local{};
    localtime_r(&t, &local);
    return runtime::encodeDateTime(runtime::DateTimeParts{local.tm_year + 1900, local.tm_mon + 1,
                                                          local.tm_mday, local.tm_hour,
                                                          local.tm_min, local.tm_sec, 0});
}

TEST(FileClock, ReadsTheLocalTimeInEvenSeconds)
{
    TempDir dir;
    runtime::FileClock clock(dir.path());
    const runtime::DateTime before = nowInLocalTime();
    const runtime::DateTime reading = clock.now();
    const runtime::DateTime after = nowInLocalTime();

    const runtime::DateTimeParts p = runtime::decodeDateTime(reading);
    EXPECT_EQ(p.second % 2, 0);
    EXPECT_EQ(p.millisecond, 0);
    // At most the two-second rounding below the system's own reading.
    EXPECT_GE(reading, before - 2.0 / 86400.0);
    EXPECT_LE(reading, after);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the clock file is gone again";
}

TEST(FileClock, TwoReadingsInOneTwoSecondStepAreEqual)
{
    TempDir dir;
    runtime::FileClock clock(dir.path());
    // Readings a moment apart fall into one step unless a step boundary lies between them;
    // of three quick readings at least two then share a step.
    const runtime::DateTime a = clock.now();
    const runtime::DateTime b = clock.now();
    const runtime::DateTime c = clock.now();
    EXPECT_TRUE(a == b || b == c);
    EXPECT_LE(a, b);
    EXPECT_LE(b, c);
    EXPECT_LE(c - a, 2.0 / 86400.0 + 1e-9);
    // The text of a reading reads back to the very same value.
    EXPECT_EQ(runtime::strToDateTime(runtime::dateTimeToStr(a)), a);
}

// What a person keeps in the clock's folder under the names the clock once used: a file, a link,
// a folder. A reading touches none of them and leaves no file of its own behind.
TEST(FileClock, LeavesEveryOtherEntryOfItsFolderAsItWas)
{
    TempDir dir;
    namespace fs = std::filesystem;
    testing_support::writeFile(dir / "time", "old content");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "time", old);
    testing_support::writeFile(dir / "precious.txt", "keep me");
    fs::create_symlink(dir / "precious.txt", dir / "time.lnk");
    fs::create_symlink(dir / "precious.txt", dir / "time.XXXXXX");
    fs::create_directory(dir / "time.d");

    const runtime::DateTime reading = runtime::FileClock(dir.path()).now();
    // The reading is today's, not the old stamp of the person's file.
    EXPECT_LT(std::fabs(reading - nowInLocalTime()), 1.0 / 24.0);
    EXPECT_EQ(testing_support::readFile(dir / "time"), "old content");
    EXPECT_EQ(fs::last_write_time(dir / "time"), old);
    EXPECT_EQ(testing_support::readFile(dir / "precious.txt"), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir / "time.lnk"));
    EXPECT_TRUE(fs::is_symlink(dir / "time.XXXXXX"));
    EXPECT_TRUE(fs::is_directory(dir / "time.d"));
    EXPECT_EQ(testing_support::folderEntries(dir.path()),
              (std::set<std::string>{"time", "precious.txt", "time.lnk", "time.XXXXXX", "time.d"}));
}

// The reading needs no name of its own in the folder: whatever kind of entry stands under the
// name the clock once used, a FIFO or a folder among them, the reading is today's and the entry
// stays as it was.
TEST(FileClock, AnEntryOfAnyKindUnderTheOldNameLeavesTheReadingWorking)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        fs::file_type kind;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
        {"a link to nothing", [](const fs::path& p) { fs::create_symlink("gone", p); },
         fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir / "time");
        const runtime::DateTime reading = runtime::FileClock(dir.path()).now();
        EXPECT_LT(std::fabs(reading - nowInLocalTime()), 1.0 / 24.0);
        EXPECT_EQ(fs::symlink_status(dir / "time").type(), c.kind);
        EXPECT_EQ(testing_support::folderEntries(dir.path()), std::set<std::string>{"time"});
    }
}

// The folder is held from the first reading: renamed afterwards, with something else under its
// old name, the clock goes on reading in the folder it opened.
TEST(FileClock, ReadsOnInItsFolderAfterTheFolderIsRenamed)
{
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory(dir / "Sh");
    runtime::FileClock clock(dir / "Sh");
    clock.now();
    fs::rename(dir / "Sh", dir / "Sh.old");
    testing_support::writeFile(dir / "Sh", "a file under the old name");
    const runtime::DateTime reading = clock.now();
    EXPECT_LT(std::fabs(reading - nowInLocalTime()), 1.0 / 24.0);
    EXPECT_TRUE(fs::is_empty(dir / "Sh.old"));
    EXPECT_EQ(testing_support::readFile(dir / "Sh"), "a file under the old name");
}

TEST(FileClock, FolderWithoutFileIsInvalidDateEncode)
{
    TempDir dir;
    for (const auto& folder : {dir / "missing", dir / "missing" / "deeper"})
        EXPECT_TRUE(runtime_tests::throwsText<runtime::ConvertError>(
            [&] { runtime::FileClock(folder).now(); }, "Invalid argument to date encode"))
            << folder;
}

TEST(FileClock, UnwritableFolderIsInvalidDateEncode)
{
    TempDir dir;
    const runtime_tests::ReadOnlyFolder folder(dir / "ro");
    EXPECT_TRUE(runtime_tests::asOrdinaryUser([&] {
        return runtime_tests::throwsText<runtime::ConvertError>(
            [&] { runtime::FileClock(folder.path()).now(); }, "Invalid argument to date encode");
    }));
}

} // namespace
