// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Expect.h"
#include "LeftWork.h"
#include "TempDir.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScratchFile.h"

namespace {

namespace fs = std::filesystem;
using runtime::FileReplacement;
using runtime::ScratchFile;
using testing_support::folderEntries;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

void age(const fs::path& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
}

// A scratch file that a run made in a child process and wrote `content` to by name; killed, the
// child leaves it as a run that died leaves it, living, it holds it until the object goes.
testing_support::LeftByChild leftScratch(const fs::path& folder, bool killed,
                                         const std::string& content)
{
    using Run = testing_support::LeftByChild::Run;
    return testing_support::LeftByChild(killed ? Run::Killed : Run::Living, [&] {
        auto* scratch = new ScratchFile(folder);
        runtime::BinaryFile out = runtime::BinaryFile::create(scratch->path());
        out.write(content.data(), content.size());
        out.close();
        return scratch->path();
    });
}

// Whatever the umask, the file is new, empty, the owner's alone, a work file to the sweep, in the
// folder it was made for, and gone with its scope; nothing else in the folder is touched.
TEST(ScratchFile, IsANewOwnerOnlyFileForItsScopeAlone)
{
    for (const mode_t mask : {000, 022, 077, 0277}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        writeFile(dir / "time", "the person's file");
        fs::create_symlink(dir / "time", dir / "time.lnk");
        const std::set<std::string> before = folderEntries(dir.path());
        const mode_t old = ::umask(mask);
        {
            const ScratchFile one(dir.path());
            const ScratchFile two(dir.path());
            ::umask(old);
            for (const ScratchFile* scratch : {&one, &two}) {
                const fs::path& path = scratch->path();
                EXPECT_EQ(path.parent_path(), dir.path());
                EXPECT_TRUE(FileReplacement::isWorkFileName(path.filename().string())) << path;
                struct stat info {};
                ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
                EXPECT_TRUE(S_ISREG(info.st_mode));
                EXPECT_EQ(info.st_mode & 0777, 0600u);
                EXPECT_EQ(info.st_size, 0);
                EXPECT_EQ(info.st_nlink, 1u);
            }
            EXPECT_NE(one.path(), two.path());
            EXPECT_EQ(folderEntries(dir.path()).size(), before.size() + 2);
        }
        ::umask(old);
        EXPECT_EQ(folderEntries(dir.path()), before);
        EXPECT_EQ(readFile(dir / "time"), "the person's file");
        EXPECT_TRUE(fs::is_symlink(dir / "time.lnk"));
    }
}

// A scratch file written by name is still a work file: the sweep takes the one a killed run left,
// as soon as the folder is the sweeper's own and once it has aged in a shared one, and never the
// one a living run holds, however old. A sweep of another kind of work file leaves it.
TEST(ScratchFile, TheSweepTakesAKilledRunsScratchFileOnly)
{
    struct Case {
        const char* name;
        bool killed;
        bool aged;
        FileReplacement::Sharing sharing;
        const char* tag;
        bool kept;
    };
    using Sharing = FileReplacement::Sharing;
    const Case cases[] = {
        {"killed, in an owned folder", true, false, Sharing::Owned, "", false},
        {"killed and aged, in a shared folder", true, true, Sharing::Shared, "", false},
        {"killed just now, in a shared folder", true, false, Sharing::Shared, "", true},
        {"living, in an owned folder", false, true, Sharing::Owned, "", true},
        {"living, in a shared folder", false, true, Sharing::Shared, "", true},
        {"killed, another kind swept", true, true, Sharing::Owned, "hidden", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "notes.txt", "the person's file");
        age(dir / "notes.txt");
        const testing_support::LeftByChild left = leftScratch(dir.path(), c.killed, "sealed bytes");
        ASSERT_FALSE(left.path().empty());
        EXPECT_EQ(readFile(left.path()), "sealed bytes");
        if (c.aged)
            age(left.path());
        FileReplacement::removeLeftovers(dir.path(), c.sharing, c.tag);
        std::set<std::string> expected{"notes.txt"};
        if (c.kept)
            expected.insert(left.path().filename().string());
        EXPECT_EQ(folderEntries(dir.path()), expected);
        EXPECT_EQ(readFile(dir / "notes.txt"), "the person's file");
    }
}

TEST(ScratchFile, AFolderItCannotWriteInIsAnInOutError)
{
    TempDir dir;
    EXPECT_TRUE(runtime_tests::throwsText<runtime::InOutError>(
        [&] { const ScratchFile scratch(dir / "missing"); }, "File not found"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    const runtime_tests::ReadOnlyFolder folder(dir / "ro");
    EXPECT_TRUE(runtime_tests::asOrdinaryUser([&] {
        return runtime_tests::throwsText<runtime::InOutError>(
            [&] { const ScratchFile scratch(folder.path()); }, "File access denied");
    }));
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

} // namespace
