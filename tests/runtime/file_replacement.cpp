// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TempDir.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"

namespace {

namespace fs = std::filesystem;
using runtime::FileReplacement;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void writeWork(const FileReplacement& work, const std::string& bytes)
{
    runtime::BinaryFile out = runtime::BinaryFile::create(work.path());
    out.write(bytes.data(), bytes.size());
    out.close();
}

void age(const fs::path& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
}

TEST(FileReplacement, PutsTheNewVersionInPlaceWithTheModeItsRuleGives)
{
    struct Case {
        const char* name;
        std::optional<mode_t> existing; // the target's mode, when there is one
        FileReplacement::Options options;
        mode_t expected;
    };
    const Case cases[] = {
        {"a new file is the owner's alone", std::nullopt, {}, 0600},
        {"a replaced file too, unless its mode is kept", 0644, {}, 0600},
        {"a replaced file keeps its mode", 0640, {.keepMode = true}, 0640},
        {"even an unusual one", 0604, {.keepMode = true, .lock = true}, 0604},
        {"a new file under a kept-mode rule gets the new mode",
         std::nullopt,
         {.keepMode = true, .newMode = 0644},
         0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir / "notes.txt";
        if (c.existing) {
            writeFile(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
        }
        {
            FileReplacement work(target, c.options);
            EXPECT_EQ(work.path().parent_path(), target.parent_path());
            EXPECT_TRUE(FileReplacement::isWorkFileName(work.path().filename().string()));
            writeWork(work, "new");
            work.commit();
            EXPECT_TRUE(work.path().empty());
        }
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(modeOf(target), c.expected);
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"notes.txt"});
    }
}

// A link where the target stands is replaced itself; the file it points at stays as it was.
TEST(FileReplacement, ALinkInPlaceOfTheTargetIsReplacedNeverFollowed)
{
    TempDir dir;
    writeFile(dir / "precious.txt", "the person's file");
    fs::create_symlink(dir / "precious.txt", dir / "notes.txt");
    runtime::replaceFile(dir / "notes.txt", "new");
    EXPECT_FALSE(fs::is_symlink(dir / "notes.txt"));
    EXPECT_EQ(readFile(dir / "notes.txt"), "new");
    EXPECT_EQ(readFile(dir / "precious.txt"), "the person's file");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"notes.txt", "precious.txt"}));
}

TEST(FileReplacement, AFailureMidwayLeavesTheOldFileAndNoWorkFile)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& target)> prepare;
        std::function<void(FileReplacement&)> work;
        std::string error;
    };
    const Case cases[] = {
        {"the writer fails half-way", [](const fs::path&) {},
         [](FileReplacement& work) {
             writeWork(work, "half");
             throw std::runtime_error("cut off");
         },
         "cut off"},
        {"the work is never committed", [](const fs::path&) {},
         [](FileReplacement& work) { writeWork(work, "whole"); }, ""},
        {"the rename is refused: a folder in the target's place",
         [](const fs::path& target) {
             fs::remove(target);
             fs::create_directories(target / "inside");
         },
         [](FileReplacement& work) {
             writeWork(work, "new");
             work.commit();
         },
         "File access denied"},
        {"the folder is gone", [](const fs::path& target) { fs::remove_all(target.parent_path()); },
         [](FileReplacement&) {}, "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = dir / "out";
        fs::create_directories(folder);
        const fs::path target = folder / "notes.txt";
        writeFile(target, "old");
        c.prepare(target);
        const std::set<std::string> before =
            fs::exists(folder) ? entries(folder) : std::set<std::string>{};
        std::string error;
        try {
            FileReplacement work(target);
            c.work(work);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (fs::exists(folder)) {
            EXPECT_EQ(entries(folder), before);
            if (fs::is_regular_file(target)) {
                EXPECT_EQ(readFile(target), "old");
            }
        }
    }
}

TEST(FileReplacement, TheSweepTakesOnlyWhatDeadRunsLeft)
{
    enum class Left { Aged, Fresh, Held, Link, Folder };
    struct File {
        std::string name;
        Left left;
        bool keptOwned;  // after a sweep of a folder that its caller holds
        bool keptShared; // after a sweep of a folder that other runs share
    };
    const std::string dead = FileReplacement::workFileName("Ab12Cd");
    const File files[] = {
        {dead, Left::Aged, false, false},
        {FileReplacement::workFileName("Fresh1"), Left::Fresh, false, true},
        {FileReplacement::workFileName("Held01"), Left::Held, true, true},
        {FileReplacement::workFileName("Link01"), Left::Link, true, true},
        {FileReplacement::workFileName("Fold01"), Left::Folder, true, true},
        // A person's own files that look like work files.
        {dead + "x", Left::Aged, true, true},
        {dead.substr(1), Left::Aged, true, true},
        {dead.substr(0, dead.size() - 1) + "-", Left::Aged, true, true},
        {"notes.new", Left::Aged, true, true},
        {"notes.txt.trim-Ab12Cd", Left::Aged, true, true},
        {".hidden", Left::Aged, true, true},
        {".hidden.bak", Left::Aged, true, true},
        // What earlier versions left: the shell's service files, the list of hidden folders...
        {"JournalsZ.new", Left::Fresh, false, true},
        {"key.new", Left::Fresh, false, true},
        {"Quest.txt.trim-Ab12Cd", Left::Fresh, false, true},
        {"Journals.xml.rebuild-Ab12Cd", Left::Fresh, false, true},
        {"JournalsZ.check-Zz9Yy8", Left::Fresh, false, true},
        {"time.q1W2e3", Left::Fresh, false, true},
        {".hidden.Ab3xY9", Left::Fresh, false, true},
        // ...and the encryptor's, by the lock and the minute.
        {".tessik-Ab12Cd", Left::Aged, false, false},
        {".tessik-Ab12Cd.trim-Zz99Yy", Left::Fresh, false, false},
        {".tessik-Fresh1", Left::Fresh, true, true},
        {".tessik-Held00", Left::Held, true, true},
        {".tessik-Held00.trim-Zz99Yy", Left::Aged, true, true},
    };
    for (const auto sharing : {FileReplacement::Sharing::Owned, FileReplacement::Sharing::Shared}) {
        const bool owned = sharing == FileReplacement::Sharing::Owned;
        SCOPED_TRACE(owned ? "owned" : "shared");
        TempDir dir;
        writeFile(dir / "outside.txt", "the person's file");
        std::set<std::string> kept{"outside.txt"};
        std::vector<int> holders;
        for (const File& f : files) {
            const fs::path path = dir / f.name;
            if (f.left == Left::Link) {
                fs::create_symlink(dir / "outside.txt", path);
            } else if (f.left == Left::Folder) {
                fs::create_directories(path);
            } else {
                writeFile(path, "left");
                if (f.left != Left::Fresh)
                    age(path);
            }
            if (f.left == Left::Held) {
                holders.push_back(::open(path.c_str(), O_RDONLY));
                ASSERT_EQ(::flock(holders.back(), LOCK_EX), 0);
            }
            if (owned ? f.keptOwned : f.keptShared)
                kept.insert(f.name);
        }
        FileReplacement::removeLeftovers(dir.path(), sharing);
        for (const int holder : holders)
            ::close(holder);
        EXPECT_EQ(entries(dir.path()), kept);
        EXPECT_EQ(readFile(dir / "outside.txt"), "the person's file");
    }
}

// A living run's work file is locked from the start: no sweep takes it, however old.
TEST(FileReplacement, ALockedWorkFileOutlivesEverySweep)
{
    TempDir dir;
    FileReplacement work(dir / "notes.txt", {.lock = true});
    writeWork(work, "new");
    age(work.path());
    for (const auto sharing : {FileReplacement::Sharing::Owned, FileReplacement::Sharing::Shared})
        FileReplacement::removeLeftovers(dir.path(), sharing);
    ASSERT_TRUE(fs::exists(work.path()));
    work.commit();
    EXPECT_EQ(readFile(dir / "notes.txt"), "new");
}

TEST(ScopeGuard, OnFailureActsOnlyWhenTheScopeEndsByAnError)
{
    struct Case {
        const char* name;
        bool fail;
        bool actionFails;
        int expectedRuns;
        std::string expectedError;
    };
    const Case cases[] = {
        {"a scope that ends well", false, false, 0, ""},
        {"a scope that ends by an error", true, false, 1, "the first error"},
        {"an action that fails drops its own error", true, true, 1, "the first error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        int exits = 0;
        std::string error;
        try {
            const runtime::OnExit exit([&] { ++exits; });
            const runtime::OnFailure failure([&] {
                ++runs;
                if (c.actionFails)
                    throw std::runtime_error("the action's error");
            });
            if (c.fail)
                throw std::runtime_error("the first error");
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(error, c.expectedError);
    }
}

// A guard made while another error is on its way out (in a destructor during unwinding) acts on
// its own scope's end only.
TEST(ScopeGuard, OnFailureCountsOnlyItsOwnScopesErrors)
{
    int runs = -1;
    struct Unwinding {
        int& runs;
        ~Unwinding()
        {
            int inner = 0;
            {
                const runtime::OnFailure failure([&] { ++inner; });
            }
            runs = inner;
        }
    };
    try {
        const Unwinding unwinding{runs};
        throw std::runtime_error("outer");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(runs, 0);
}

} // namespace
