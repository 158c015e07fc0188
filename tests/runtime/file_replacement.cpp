// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "LeftWork.h"
#include "TempDir.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"

namespace {

namespace fs = std::filesystem;
using runtime::FileReplacement;
using testing_support::folderEntries;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Tests how a file is swapped for a new version as a whole, and how the remains of dead runs are
// swept away. A FileReplacement is built for a target, its work file is written through open(),
// and commit() puts it under the target's name; without a commit the old target stays. Several
// tests run with both unnamed and named work files, chosen by a static switch that a scope guard
// puts back. The sweep tests create work files through LeftWork and check that removeLeftovers
// tells them from a person's files. The scope guards are tested at the end.
mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    // lstat describes the entry itself, so a link standing where a file is expected is not hidden
    // by the file behind it.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits besides the
    // permissions; the check of a named work file needs the sticky bit.
    return info.st_mode & 07777;
}

// Fills the work file and closes it, but does not commit. The target still has its old content
// afterwards, and the caller decides whether commit() follows.
void writeWork(FileReplacement& work, const std::string& bytes)
{
    runtime::BinaryFile out = work.open();
    out.write(bytes.data(), bytes.size());
    out.close();
}

// Moves the modification time two minutes back, enough for a sweep of a shared folder to count the
// file as old. The call follows links, so it must not be used on a link whose target should keep
// its time.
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
    // The last row has no file to take a mode from, so newMode decides and gives 0644; the first
    // row is the same situation without newMode and gives 0600.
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
    for (const bool named : {false, true}) {
        FileReplacement::useNamedWorkFiles(named);
        // The switch is static and outlives the test. The guard resets it even when an ASSERT
        // returns early or an exception leaves the loop, so later tests do not start with named
        // work files.
        const runtime::OnExit unnamedAgain([] { FileReplacement::useNamedWorkFiles(false); });
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named work file" : ""));
            TempDir dir;
            const fs::path target = dir / "notes.txt";
            std::set<std::string> before;
            if (c.existing) {
                writeFile(target, "old");
                // The mode is set explicitly because the one a file gets at creation depends on
                // the process's umask.
                ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
                before.insert("notes.txt");
            }
            {
                // The inner scope destroys the work before the folder is listed for the last time,
                // so that the listing also covers what the destructor does.
                FileReplacement work(target, c.options);
                writeWork(work, "new");
                // Unnamed to the commit; where it must bear a name, an owner-only one of its own
                // beside the target.
                const fs::path pending = work.pendingPath();
                EXPECT_EQ(pending.parent_path(), target.parent_path());
                EXPECT_TRUE(FileReplacement::isWorkFileName(pending.filename().string()));
                // pendingPath() gives a path in both modes, but only a named work file appears in
                // the folder under it. The expected listing therefore grows by that name only
                // here.
                if (named) {
                    before.insert(pending.filename().string());
                    // While pending, a named work file has mode 01600. The modes expected after
                    // the commit have no sticky bit, so the commit has to change the mode as well
                    // as the name.
                    EXPECT_EQ(modeOf(pending), 0600u | S_ISVTX);
                }
                EXPECT_EQ(folderEntries(dir.path()), before);
                work.commit();
            }
            EXPECT_EQ(readFile(target), "new");
            EXPECT_EQ(modeOf(target), c.expected);
            EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"notes.txt"});
        }
    }
}

// A link where the target stands is replaced itself; the file it points at stays as it was.
TEST(FileReplacement, ALinkInPlaceOfTheTargetIsReplacedNeverFollowed)
{
    TempDir dir;
    writeFile(dir / "precious.txt", "the person's file");
    fs::create_symlink(dir / "precious.txt", dir / "notes.txt");
    // Opening this name for writing would follow the link and overwrite precious.txt. Replacing
    // the directory entry removes the link alone.
    runtime::replaceFile(dir / "notes.txt", "new");
    EXPECT_FALSE(fs::is_symlink(dir / "notes.txt"));
    EXPECT_EQ(readFile(dir / "notes.txt"), "new");
    EXPECT_EQ(readFile(dir / "precious.txt"), "the person's file");
    EXPECT_EQ(folderEntries(dir.path()), (std::set<std::string>{"notes.txt", "precious.txt"}));
}

// What stands under the target's name decides whether it may be replaced and which mode the new
// file gets: a link's target, a device or a FIFO never lends its mode, and a link to anything but
// a regular file is refused before a work file is made.
TEST(FileReplacement, ALinkOrADeviceNeverLendsItsMode)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& target, const fs::path& folder)> prepare;
        bool usable;
        mode_t expected; // the new file's mode, when usable
    };
    const Case cases[] = {
        {"a link to a regular file of mode 0666",
         [](const fs::path& target, const fs::path& folder) {
             writeFile(folder / "linked.txt", "the person's file");
             // 0666 differs from the expected 0600, so a mode taken over from the linked file
             // would show in the result.
             ASSERT_EQ(::chmod((folder / "linked.txt").c_str(), 0666), 0);
             fs::create_symlink(folder / "linked.txt", target);
         },
         true, 0600},
        {"a link to nothing",
         [](const fs::path& target, const fs::path& folder) {
             // Nothing is behind this link that could be a device or a folder, so the target
             // counts as usable and the link itself is replaced.
             fs::create_symlink(folder / "gone", target);
         },
         true, 0600},
        {"a link to /dev/null",
         [](const fs::path& target, const fs::path&) { fs::create_symlink("/dev/null", target); },
         false, 0},
        {"a link to /dev/zero",
         [](const fs::path& target, const fs::path&) { fs::create_symlink("/dev/zero", target); },
         false, 0},
        {"a link to a folder",
         [](const fs::path& target, const fs::path& folder) {
             fs::create_directories(folder / "inner");
             fs::create_symlink(folder / "inner", target);
         },
         false, 0},
        {"a FIFO",
         [](const fs::path& target, const fs::path&) {
             ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
         },
         false, 0},
        {"a folder",
         [](const fs::path& target, const fs::path&) { fs::create_directories(target); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir / "notes.txt";
        c.prepare(target, dir.path());
        // Taken after prepare, so that it includes the entries the row made; a refusal must leave
        // exactly these.
        const std::set<std::string> before = folderEntries(dir.path());
        const bool linkedBefore = fs::exists(dir / "linked.txt");
        // The same flag is compared with this query and, further down, with the outcome of a real
        // replacement, so the two must agree for each row.
        EXPECT_EQ(runtime::isUsableOutputTarget(target), c.usable);
        std::string error;
        try {
            // keepMode has to be on here. Without it a new file gets 0600 anyway, and the rows
            // with links could not show that no mode was lent.
            FileReplacement work(target, {.keepMode = true, .lock = true});
            writeWork(work, "new");
            work.commit();
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (c.usable) {
            EXPECT_EQ(error, "");
            // symlink_status does not follow links, so a link left in place fails here even if it
            // points at a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_EQ(readFile(target), "new");
            EXPECT_EQ(modeOf(target), c.expected);
            if (linkedBefore) {
                EXPECT_EQ(readFile(dir / "linked.txt"), "the person's file");
                EXPECT_EQ(modeOf(dir / "linked.txt"), 0666u);
            }
        } else {
            EXPECT_EQ(error, "File access denied");
            EXPECT_EQ(folderEntries(dir.path()), before) << "left as it was, no work file";
        }
    }
}

// Another process puts a link to a victim file under a name of the work: the name that the commit
// links under, or the work file's own where it has one. The commit works through the work file's
// descriptor and never follows, chmods or moves what stands under a name: the victim keeps its mode
// and bytes, and the link stays as it was put. A named work file that the link took from the folder
// can no longer be put in place: the commit fails with its error and the old target stays.
TEST(FileReplacement, ALinkPutUnderAWorkNameNeverRedirectsTheCommit)
{
    const struct {
        const char* name;
        bool named;
        const char* error;
    } cases[] = {
        {"at the name of the commit's link", false, ""},
        {"in place of a named work file", true, "File not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileReplacement::useNamedWorkFiles(c.named);
        const runtime::OnExit unnamedAgain([] { FileReplacement::useNamedWorkFiles(false); });
        TempDir dir;
        writeFile(dir / "victim.txt", "the victim's text");
        ASSERT_EQ(::chmod((dir / "victim.txt").c_str(), 0644), 0);
        writeFile(dir / "notes.txt", "old");
        std::string error;
        // Declared outside the try block because the path is still needed after the work has been
        // destroyed.
        fs::path pending;
        try {
            FileReplacement work(dir / "notes.txt", {.keepMode = true, .lock = true});
            writeWork(work, "new");
            pending = work.pendingPath();
            // With a named work file this deletes its only name, and the commit has nothing left
            // to move. Unnamed, no file stands there yet, so the call removes nothing and the link
            // merely occupies the name in advance; the commit must still succeed.
            fs::remove(pending);
            fs::create_symlink(dir / "victim.txt", pending);
            work.commit();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(readFile(dir / "victim.txt"), "the victim's text");
        EXPECT_EQ(modeOf(dir / "victim.txt"), 0644u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "notes.txt")));
        // The failed commit of the named row must not have touched the target, while the unnamed
        // row must have replaced it in spite of the occupied name.
        EXPECT_EQ(readFile(dir / "notes.txt"), c.named ? "old" : "new");
        EXPECT_TRUE(fs::is_symlink(pending)) << "the link is not this run's to remove";
        EXPECT_EQ(folderEntries(dir.path()),
                  (std::set<std::string>{"notes.txt", "victim.txt", pending.filename().string()}));
    }
}

// The folder form works relative to the folder's descriptor: renamed while the work goes on, the
// folder gets the new file under its new name, and nothing appears where it stood.
TEST(FileReplacement, TheFolderFormFollowsItsFolderThroughARename)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        FileReplacement::useNamedWorkFiles(named);
        const runtime::OnExit unnamedAgain([] { FileReplacement::useNamedWorkFiles(false); });
        TempDir dir;
        fs::create_directories(dir / "Sh");
        writeFile(dir / "Sh" / "notes.txt", "old");
        // A directory descriptor refers to the folder itself and not to its path, so it stays
        // valid when the folder is renamed.
        const int folder = ::open((dir / "Sh").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        // The test opened the descriptor and closes it at the end of the round. The guard comes
        // after the ASSERT, so a failed open never leads to closing -1.
        const runtime::OnExit closeFolder([folder] { ::close(folder); });
        {
            FileReplacement work(folder, "notes.txt", {.keepMode = true});
            writeWork(work, "new");
            // The rename falls between writing and committing. A commit that went back to the path
            // "Sh/notes.txt" would find no such folder.
            fs::rename(dir / "Sh", dir / "Sh.old");
            work.commit();
        }
        EXPECT_FALSE(fs::exists(dir / "Sh"));
        EXPECT_EQ(readFile(dir / "Sh.old" / "notes.txt"), "new");
        EXPECT_EQ(folderEntries(dir / "Sh.old"), std::set<std::string>{"notes.txt"});
        // One entry, never a path.
        EXPECT_THROW(FileReplacement(folder, "../notes.txt"), runtime::InOutError);
    }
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
             // The exception leaves the block with a filled but uncommitted work file, so its
             // removal rests on the destructor that runs during unwinding.
             writeWork(work, "half");
             throw std::runtime_error("cut off");
         },
         "cut off"},
        {"the work is never committed", [](const fs::path&) {},
         [](FileReplacement& work) { writeWork(work, "whole"); }, ""},
        {"the rename is refused: a folder in the target's place",
         [](const fs::path& target) {
             fs::remove(target);
             // The folder inside makes the one in the target's place non-empty. The expected text
             // is the one that EISDIR maps to.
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
        // The row whose folder was removed has nothing to list, so an empty set stands in for it.
        const std::set<std::string> before =
            fs::exists(folder) ? folderEntries(folder) : std::set<std::string>{};
        std::string error;
        try {
            // The work is local to the try block and is gone before the checks below, whether it
            // ended by a commit, an exception or neither.
            FileReplacement work(target);
            c.work(work);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (fs::exists(folder)) {
            EXPECT_EQ(folderEntries(folder), before);
            // In one row a folder stands in the target's place, and there is no old text to read.
            if (fs::is_regular_file(target)) {
                EXPECT_EQ(readFile(target), "old");
            }
        }
    }
}

// Writes an inode number as lowercase hexadecimal without prefix or padding: 255 becomes "ff". The
// cast fits the argument to %llx whatever type ino_t is, and 32 characters are ample for the 16
// digits of a 64-bit value and the terminator.
std::string hex(ino_t inode)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(inode));
    return text;
}

// Returns the inode of the entry itself, without following a link. The sweep test uses it to build
// a name that carries the number of a different file.
ino_t inodeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

TEST(FileReplacement, TheSweepTakesOnlyWhatDeadRunsLeft)
{
    using testing_support::LeftWork;
    // Aged, Fresh and Held are real work files, the last one of a run that still lives. Link and
    // Folder take the place of a dead run's work file under its name. Person and PersonAged are
    // files that no run made.
    enum class Left { Aged, Fresh, Held, Link, Folder, Person, PersonAged };
    struct File {
        Left left;
        bool keptOwned;        // after a sweep of a folder that its caller holds
        bool keptShared;       // after a sweep of a folder that other runs share
        std::string name = {}; // a person's file; work files get their names when made
        FileReplacement::Options options = {.lock = true};
    };
    // The two flags differ in one row only, Fresh: a dead run's new file is taken from an owned
    // folder but kept in a shared one, where age counts too. A held file is kept in both, although
    // it is aged like the dead ones.
    const File files[] = {
        {Left::Aged, false, false},
        {Left::Aged, false, false, {}, {.lock = false}},
        {Left::Fresh, false, true},
        {Left::Held, true, true},
        // A link or a folder put under a dead work file's name.
        {Left::Link, true, true},
        {Left::Folder, true, true},
        // Another kind's work file: a sweep without that tag leaves it.
        {Left::Aged, true, true, {}, {.lock = true, .tag = "other"}},
        // The person's own files, whatever their names look like and however old they are.
        {Left::PersonAged, true, true, "time.report"},
        {Left::PersonAged, true, true, "time.budget"},
        {Left::Person, true, true, "time.q1W2e3"},
        {Left::PersonAged, true, true, "key.new"},
        {Left::PersonAged, true, true, "JournalsZ.new"},
        {Left::PersonAged, true, true, "Quest.txt.new"},
        {Left::PersonAged, true, true, "Quest.txt.trim-Ab12Cd"},
        {Left::PersonAged, true, true, "Journals.xml.rebuild-Ab12Cd"},
        {Left::PersonAged, true, true, "JournalsZ.check-Zz9Yy8"},
        {Left::PersonAged, true, true, ".hidden.backup"},
        {Left::Person, true, true, ".hidden.Ab3xY9"},
        {Left::PersonAged, true, true, ".hidden"},
        {Left::PersonAged, true, true, ".notes.tessik-backup"},
        {Left::PersonAged, true, true, ".tessik-Ab12Cd"},
        {Left::PersonAged, true, true, ".tessik-Ab12Cd.trim-Zz99Yy"},
        {Left::PersonAged, true, true, ".~replacing-mydata"},
        {Left::PersonAged, true, true, ".~replacing-Ab12Cd"},
        {Left::PersonAged, true, true, ".~replacing-1-Ab12Cd"},
        {Left::PersonAged, true, true, ".~replacing-other-1-Ab12Cd"},
        {Left::PersonAged, true, true, "notes.new"},
    };
    for (const auto sharing : {FileReplacement::Sharing::Owned, FileReplacement::Sharing::Shared}) {
        const bool owned = sharing == FileReplacement::Sharing::Owned;
        SCOPED_TRACE(owned ? "owned" : "shared");
        TempDir dir;
        writeFile(dir / "outside.txt", "the person's file");
        std::set<std::string> kept{"outside.txt"};
        // A person's file under a work file's name that carries some other file's inode.
        const std::string borrowed = ".~replacing-" + hex(inodeOf(dir / "outside.txt")) + "-Ab12Cd";
        // If outside.txt had inode 255, this name would be ".~replacing-ff-Ab12Cd". It has the
        // shape of a work file's name, but the number is not the inode of the file that bears it,
        // so the sweep must leave the file even though it is old.
        writeFile(dir / borrowed, "the person's file");
        age(dir / borrowed);
        kept.insert(borrowed);
        // These objects have to live until the sweep is over: a Held entry stands for a running
        // process, and its lock must still be held when removeLeftovers looks at the file.
        std::vector<std::unique_ptr<LeftWork>> runs;
        for (const File& f : files) {
            std::string name = f.name;
            if (f.left == Left::Person || f.left == Left::PersonAged) {
                writeFile(dir / name, "the person's file");
                if (f.left == Left::PersonAged)
                    age(dir / name);
            } else {
                runs.push_back(std::make_unique<LeftWork>(
                    dir / "notes.txt",
                    f.left == Left::Held ? LeftWork::Run::Living : LeftWork::Run::Killed,
                    f.options));
                const fs::path path = runs.back()->path();
                // Without a path the steps below would write to or delete something other than a
                // work file, so the test stops here.
                ASSERT_FALSE(path.empty());
                name = path.filename().string();
                ASSERT_TRUE(FileReplacement::isWorkFileName(name)) << name;
                // Writing renews the modification time, so it has to come before the file is aged.
                writeFile(path, "left");
                if (f.left == Left::Link) {
                    // The work file is made first and then swapped, so that the link gets a name a
                    // run really used, and only the kind of entry tells the sweep to keep it.
                    fs::remove(path);
                    fs::create_symlink(dir / "outside.txt", path);
                } else if (f.left == Left::Folder) {
                    fs::remove(path);
                    fs::create_directories(path);
                }
                // A link is left out because setting its time would follow it and age outside.txt
                // instead. Fresh files keep the time of the write above.
                if (f.left != Left::Fresh && f.left != Left::Link)
                    age(path);
            }
            // The expected listing is built from the flag for the current kind of sweep; a name
            // missing from it must be gone afterwards.
            if (owned ? f.keptOwned : f.keptShared)
                kept.insert(name);
        }
        FileReplacement::removeLeftovers(dir.path(), sharing);
        EXPECT_EQ(folderEntries(dir.path()), kept);
        EXPECT_EQ(readFile(dir / "outside.txt"), "the person's file");
        // The listing proves only that the names survived; reading the files shows that their
        // content did too.
        for (const File& f : files)
            if (f.left == Left::Person || f.left == Left::PersonAged) {
                EXPECT_EQ(readFile(dir / f.name), "the person's file") << f.name;
            }
    }
}

// A sweep limited to one kind of work file takes that kind's dead ones and nothing else.
TEST(FileReplacement, ATaggedSweepTakesOnlyItsOwnKind)
{
    using testing_support::LeftWork;
    // The work files here are never aged. Both sweeps treat the folder as owned, where a dead
    // run's file is taken whatever its age.
    TempDir dir;
    const LeftWork hidden(dir / ".hidden", LeftWork::Run::Killed, {.lock = true, .tag = "hidden"});
    const LeftWork plain(dir / "notes.txt", LeftWork::Run::Killed);
    const LeftWork other(dir / "notes.txt", LeftWork::Run::Killed, {.lock = true, .tag = "other"});
    ASSERT_FALSE(hidden.path().empty());
    FileReplacement::removeLeftovers(dir.path(), FileReplacement::Sharing::Owned, "hidden");
    EXPECT_EQ(folderEntries(dir.path()), (std::set<std::string>{plain.name(), other.name()}));
    // A sweep without a tag is not a sweep of everything: it takes the untagged file and leaves
    // the one tagged "other", so tagged leftovers need a sweep that names their tag.
    FileReplacement::removeLeftovers(dir.path(), FileReplacement::Sharing::Owned);
    EXPECT_EQ(folderEntries(dir.path()), (std::set<std::string>{other.name()}));
}

// A living run's work file is locked from the start: no sweep takes it, however old, whether it
// bears a name or not.
TEST(FileReplacement, ALockedWorkFileOutlivesEverySweep)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        FileReplacement::useNamedWorkFiles(named);
        const runtime::OnExit unnamedAgain([] { FileReplacement::useNamedWorkFiles(false); });
        TempDir dir;
        // This work belongs to the test's own process and stays open across the sweeps, so its
        // lock is held the whole time.
        FileReplacement work(dir / "notes.txt", {.lock = true});
        writeWork(work, "new");
        EXPECT_EQ(fs::exists(work.pendingPath()), named);
        // Only a named work file has an entry whose time can be set; for an unnamed one the call
        // would throw because the path does not exist.
        if (named)
            age(work.pendingPath());
        // Both kinds of sweep run one after the other on the same work. Owned ignores age and
        // Shared accepts this one, so the lock is what keeps the file.
        for (const auto sharing :
             {FileReplacement::Sharing::Owned, FileReplacement::Sharing::Shared})
            FileReplacement::removeLeftovers(dir.path(), sharing);
        EXPECT_EQ(fs::exists(work.pendingPath()), named);
        work.commit();
        EXPECT_EQ(readFile(dir / "notes.txt"), "new");
        EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"notes.txt"});
    }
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
            // OnExit is declared first and therefore destroyed last. It must run once in every
            // row, also when the action of the guard after it throws.
            const runtime::OnExit exit([&] { ++exits; });
            const runtime::OnFailure failure([&] {
                ++runs;
                // This throws while the first error is already unwinding the scope. An exception
                // leaving a destructor at that point would end the process, so the guard has to
                // swallow it, and "the first error" is what arrives below.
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
    // Starts at -1 so that a destructor that never ran cannot pass for the expected 0.
    int runs = -1;
    struct Unwinding {
        int& runs;
        ~Unwinding()
        {
            int inner = 0;
            {
                // One exception is already in flight when this guard is made, and still just one
                // when its scope ends, so nothing failed inside. A guard that only asked whether
                // any exception is in flight would act here and leave inner at 1.
                const runtime::OnFailure failure([&] { ++inner; });
            }
            runs = inner;
        }
    };
    try {
        // Must exist before the throw: its destructor then runs as part of the unwinding, which is
        // the situation under test.
        const Unwinding unwinding{runs};
        throw std::runtime_error("outer");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(runs, 0);
}

} // namespace
