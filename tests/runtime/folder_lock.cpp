// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Expect.h"
#include "TempDir.h"
#include "runtime/FolderLock.h"
#include "runtime/RuntimeError.h"

namespace {

namespace fs = std::filesystem;
using runtime::FolderLock;
using testing_support::HeldChild;
using testing_support::TempDir;

// These tests try a lock on a file (tryLock) and on a folder itself (tryLockFolder). Competing
// holders are either two FolderLock objects in this process or a child process that is later
// killed, which shows that a lock ends with its holder. Contention comes back as the outcome
// HeldElsewhere, whereas a path that cannot serve as a lock raises InOutError and leaves the
// object unlocked.
TEST(FolderLock, OneHolderAtATimeInThisProcess)
{
    TempDir dir;
    const fs::path file = dir / "lock";
    FolderLock first;
    ASSERT_EQ(first.tryLock(file), FolderLock::Outcome::Locked);
    EXPECT_TRUE(first.locked());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    FolderLock second;
    EXPECT_EQ(second.tryLock(file), FolderLock::Outcome::HeldElsewhere);
    EXPECT_FALSE(second.locked());

    // Passing true removes the lock file along with the lock. The next tryLock then has to create
    // it anew, on an object whose first try failed.
    first.release(true);
    EXPECT_FALSE(fs::exists(file)) << "given up with its file";
    EXPECT_EQ(second.tryLock(file), FolderLock::Outcome::Locked);
}

// Another process holds the lock while it lives, and not a moment after it was killed.
TEST(FolderLock, HeldByALivingProcessOnlyUntilItIsKilled)
{
    TempDir dir;
    const fs::path file = dir / "lock";
    HeldChild holder([&] {
        static FolderLock held; // stays open in the child until it dies
        if (held.tryLock(file) != FolderLock::Outcome::Locked)
            throw std::runtime_error("not locked");
    });
    // The child must hold the lock before the parent tries, or the HeldElsewhere check below would
    // prove nothing.
    ASSERT_TRUE(holder.ok());
    FolderLock mine;
    EXPECT_EQ(mine.tryLock(file), FolderLock::Outcome::HeldElsewhere);
    // The child never calls release, so the lock has to come free through its death alone.
    holder.kill();
    EXPECT_EQ(mine.tryLock(file), FolderLock::Outcome::Locked);
}

// Whatever stands in place of the lock file is refused, and left as it is.
TEST(FolderLock, ALinkAFolderOrAFifoInPlaceOfTheFileIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&, const fs::path&)> make; // (lock file, link target)
        std::string error;
    };
    const Case cases[] = {
        {"link to a file", [](const fs::path& f, const fs::path& t) { fs::create_symlink(t, f); },
         "File access denied"},
        {"dangling link",
         [](const fs::path& f, const fs::path& t) { fs::create_symlink(t.string() + ".none", f); },
         "File access denied"},
        {"folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); },
         "File access denied"},
        {"fifo", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); },
         "File access denied"},
        {"missing folder", [](const fs::path&, const fs::path&) {}, "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, since most of them put their own entry at the same name
        // "lock".
        TempDir dir;
        const fs::path target = dir / "precious.txt";
        testing_support::writeFile(target, "keep me");
        // For "missing folder" the parent "no" does not exist, which is why that case expects
        // "File not found" instead of "File access denied".
        const fs::path file =
            std::string(c.name) == "missing folder" ? dir / "no" / "lock" : dir / "lock";
        c.make(file, target);
        // The type is taken without following links. In the missing folder case it is not_found,
        // and the later comparison then shows that nothing was created.
        const auto before = fs::symlink_status(file).type();
        FolderLock lock;
        EXPECT_TRUE(
            runtime_tests::throwsText<runtime::InOutError>([&] { lock.tryLock(file); }, c.error));
        EXPECT_FALSE(lock.locked());
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        EXPECT_EQ(testing_support::readFile(target), "keep me");
        // The dangling link points to this name; opening it with creation through the link would
        // bring the file into being.
        EXPECT_FALSE(fs::exists(dir / "precious.txt.none"));
    }
}

// The lock on the folder itself: no entry inside it can be deleted to break it, another open of
// the same folder (by any path) finds it held, and a killed holder frees it.
TEST(FolderLock, AFolderLockSurvivesWhateverIsDeletedInsideIt)
{
    TempDir dir;
    const fs::path folder = dir / "Sh";
    fs::create_directories(folder);
    testing_support::writeFile(folder / "varnel.lock", "");
    HeldChild holder([&] {
        static FolderLock held;
        if (held.tryLockFolder(folder) != FolderLock::Outcome::Locked)
            throw std::runtime_error("not locked");
    });
    ASSERT_TRUE(holder.ok());
    // Deleting the file while the child holds the folder must not free the lock. The empty folder
    // afterwards also shows that locking put no entry of its own there.
    fs::remove(folder / "varnel.lock");
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing made inside the folder";
    // Three spellings of one directory: the lock must go by the folder and not by the text of its
    // path.
    for (const fs::path& path : {folder, folder / ".", dir / "Sh/"}) {
        FolderLock mine;
        EXPECT_EQ(mine.tryLockFolder(path), FolderLock::Outcome::HeldElsewhere) << path;
        EXPECT_FALSE(mine.locked());
    }
    holder.kill();
    FolderLock mine;
    EXPECT_EQ(mine.tryLockFolder(folder), FolderLock::Outcome::Locked);
    FolderLock again;
    EXPECT_EQ(again.tryLockFolder(folder), FolderLock::Outcome::HeldElsewhere)
        << "one holder at a time in one process too";
    // With tryLock the same argument removes the lock file; for a folder lock it must leave the
    // folder standing.
    mine.release(true);
    EXPECT_TRUE(fs::is_directory(folder)) << "a release never removes the folder";
    EXPECT_EQ(again.tryLockFolder(folder), FolderLock::Outcome::Locked);
}

// A holder's mark is read by whoever finds the folder held, in another process or in this one,
// however often the holder opens and closes the folder besides; it goes with the lock.
TEST(FolderLock, TheHoldersMarkIsToldWhileItHoldsTheFolder)
{
    struct Case {
        const char* name;
        int mark; // the holder's
        int told; // what markOfHolder says
    };
    const Case cases[] = {
        {"a holder of mark 1", 1, 1},
        {"a holder of mark 2", 2, 2},
        {"the largest mark", FolderLock::kLargestMark, FolderLock::kLargestMark},
        {"a holder without a mark", 0, 0},
        {"a mark out of range is none", FolderLock::kLargestMark + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = dir / "Sh";
        fs::create_directories(folder);
        EXPECT_EQ(FolderLock::markOfHolder(folder), 0) << "nobody holds it";
        HeldChild holder([&] {
            static FolderLock held; // stays open in the child until it dies
            if (held.tryLockFolder(folder, c.mark) != FolderLock::Outcome::Locked)
                throw std::runtime_error("not locked");
            // Another descriptor of the folder, opened and closed, gives up no mark.
            const int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(other);
        });
        ASSERT_TRUE(holder.ok());
        EXPECT_EQ(FolderLock::markOfHolder(folder), c.told);
        FolderLock mine;
        EXPECT_EQ(mine.tryLockFolder(folder, 3), FolderLock::Outcome::HeldElsewhere);
        EXPECT_EQ(FolderLock::markOfHolder(folder), c.told) << "a refused lock leaves no mark";
        holder.kill();
        EXPECT_EQ(FolderLock::markOfHolder(folder), 0) << "the mark goes with the holder";
    }

    // A holder in this process is told as well.
    TempDir dir;
    FolderLock held;
    ASSERT_EQ(held.tryLockFolder(dir.path(), 2), FolderLock::Outcome::Locked);
    EXPECT_EQ(FolderLock::markOfHolder(dir.path()), 2);
    held.release();
    EXPECT_EQ(FolderLock::markOfHolder(dir.path()), 0);
}

TEST(FolderLock, OnlyAFolderCanBeLockedAsOne)
{
    TempDir dir;
    testing_support::writeFile(dir / "file", "");
    // A regular file and a missing path must both raise the error; only its type is checked here,
    // not its text.
    for (const fs::path& path : {dir / "file", dir / "missing"}) {
        FolderLock lock;
        EXPECT_THROW(lock.tryLockFolder(path), runtime::InOutError) << path;
        EXPECT_FALSE(lock.locked());
    }
}

} // namespace
