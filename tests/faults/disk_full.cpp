// SPDX-License-Identifier: GPL-3.0-or-later
// Both programs on a disk that runs full, for real: a small tmpfs mounted for the test (root only,
// skipped otherwise), filled up to a number of free pages with a filler file. For each amount of
// room left, the work either succeeds or stops with "Disk full"; then nothing of what was there
// before is lost or half-written, and once there is room again the next attempt finishes and the
// next start of the shell finds everything. And a write that the system completes with fewer bytes
// than asked, without an error: every write cut short in turn must stop the work as a full disk
// does.

#include <gtest/gtest.h>

#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "FileSizeLimit.h"
#include "ShellRig.h"
#include "SmallDisk.h"
#include "encryptor/Encryptor.h"
#include "runtime/Messages.h"
#include "shell/Warnings.h"

namespace fs = std::filesystem;
namespace files = varnel::files;
using small_disk::SmallDisk;
using small_disk::TempFoldersOn;
using testing_support::errorOf;
using testing_support::FileSizeLimit;
using testing_support::folderEntries;
using testing_support::kAtRestFiles;
using testing_support::kInRunFiles;
using testing_support::kMismatch;
using testing_support::kRecovered;
using testing_support::readFile;
using testing_support::ShellRig;
using testing_support::writeFile;
using varnel::Field;

// ---- A write that the system cuts short ----

namespace short_write {

// While a cut is set, this program's writes to regular files put out `room` bytes in all: the
// write that reaches it puts out what fits, and every later one nothing, each without an error.
// A lone cut cuts one write alone, the one numbered `lone` from 0: it puts out half of its bytes
// and the next write to the same file nothing, and all other writes go through, so that each
// write's own check is needed. With no cut, the size of each write is noted. Only the system's
// write is taken over, through which BinaryFile writes; the buffered text files write through the
// C library's own.
struct State {
    std::mutex mutex;
    bool noting = false;
    std::optional<std::uint64_t> room;
    std::optional<std::size_t> lone;
    std::size_t calls = 0;
    int nothingNext = -1; // the file whose next write puts out nothing
    std::uint64_t written = 0;
    std::vector<std::size_t> sizes;
};

State& state()
{
    static State s;
    return s;
}

} // namespace short_write

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    short_write::State& s = short_write::state();
    struct stat info {};
    if (size == 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return real(fd, data, size);
    const std::lock_guard lock(s.mutex);
    if (s.noting)
        s.sizes.push_back(size);
    if (fd == s.nothingNext) {
        s.nothingNext = -1;
        return 0;
    }
    if (s.lone && s.calls++ == *s.lone) {
        size /= 2;
        if (size == 0)
            return 0;
        s.nothingNext = fd;
    }
    if (s.room) {
        const std::uint64_t left = *s.room > s.written ? *s.room - s.written : 0;
        if (left == 0)
            return 0;
        size = std::min<std::uint64_t>(size, left);
    }
    const ssize_t put = real(fd, data, size);
    if (put > 0)
        s.written += static_cast<std::uint64_t>(put);
    return put;
}

namespace {

// The unit in which the free room is varied, since a tmpfs hands out its memory in whole pages.
// The disk below has 256 of them.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kDiskSize = 1024 * 1024;
// Enough free pages for every step to succeed.
constexpr int kMostPages = 14;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. It must come before the first SmallDisk: unavailable() also gives the
// process the private mount namespace in which the disk is mounted.
#define SKIP_WITHOUT_SMALL_DISK()                                                                  \
    do {                                                                                           \
        if (!small_disk::unavailable().empty())                                                    \
            GTEST_SKIP() << small_disk::unavailable();                                             \
    } while (false)

// A run with a user and a log of some pages, on the small disk.
void work(ShellRig& rig)
{
    // The third answer, "a3", is what the later check reads back as answer(0, 2). The 120 lines
    // come to more than 6,700 bytes, so the log needs at least two pages.
    rig.registerUser(0, "anna", "secret1", "10100", {"a1", "a2", "a3"});
    for (int i = 0; i < 120; ++i)
        rig.shell.state().WarnLog.writeLine("event " + std::to_string(i) +
                                            " of a long run, written before the disk ran full");
}

// The next start finds the run's user and every line of its log, and no false alarm.
void expectEverythingThere(ShellRig& rig, const std::vector<std::string>& extraLines = {})
{
    // A second shell over the same folder plays the next start. The earlier shell must have been
    // closed and the disk have room again, or FormCreate fails and the fatal check leaves this
    // helper; callers look at HasFatalFailure() to stop as well.
    varnel::Shell next(rig.ui, rig.timer, rig.services());
    ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
    EXPECT_EQ(next.state().XMLDocument1.login(0), "anna");
    EXPECT_EQ(next.state().XMLDocument1.answer(0, 2), "a3");
    // Exactly one match for the first and the last line shows that the log was neither cut short
    // nor written twice by a close that failed and was tried again.
    EXPECT_EQ(rig.warnLinesWith("event 0 of a long run"), 1);
    EXPECT_EQ(rig.warnLinesWith("event 119 of a long run"), 1);
    for (const std::string& line : extraLines)
        EXPECT_EQ(rig.warnLinesWith(line), 1) << line;
    EXPECT_EQ(rig.warnLinesWith(kMismatch), 0);
    EXPECT_EQ(rig.warnLinesWith(kRecovered), 0);
    EXPECT_EQ(errorOf([&] { next.FormClose(); }), "<no error>");
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
}

// No half-written replacement is left in the service folder.
void expectNoPendingFile(const ShellRig& rig)
{
    // A name is accepted if it belongs to the files at rest or to those of a run, because a
    // stopped step may leave either kind; any other name counts as a leftover work file.
    for (const std::string& name : folderEntries(rig.at(files::Sh)))
        EXPECT_TRUE(kAtRestFiles.count(name) || kInRunFiles.count(name)) << name;
}

TEST(DiskFull, AtShutdownThePlainFilesStayAndTheNextCloseSeals)
{
    SKIP_WITHOUT_SMALL_DISK();
    SmallDisk disk(kDiskSize);
    int failed = 0;
    for (int pages = 0; pages <= kMostPages; ++pages) {
        SCOPED_TRACE(std::to_string(pages) + " pages free");
        // Has to stand before the rig, whose folders are created where TMPDIR points. Destruction
        // runs the other way round, so the rig is gone before the old setting returns.
        TempFoldersOn onDisk(disk.path());
        ShellRig rig;
        rig.start();
        work(rig);
        const std::string journal = readFile(rig.at(files::Journal));
        const std::string quest = readFile(rig.at(files::Quest));
        const std::string log = readFile(rig.at(files::Warn));

        // Filled after the work is done, so that closing is the first step to feel the lack of
        // room.
        disk.fill(pages * kPage);
        const std::string error = errorOf([&] { rig.close(); });
        if (error != "<no error>") {
            ++failed;
            EXPECT_EQ(error, "Disk full");
            EXPECT_EQ(readFile(rig.at(files::Journal)), journal);
            EXPECT_EQ(readFile(rig.at(files::Quest)), quest);
            EXPECT_EQ(readFile(rig.at(files::Warn)), log);
            expectNoPendingFile(rig);
            // Fatal, because the next steps write to this log and close the shell again.
            ASSERT_TRUE(rig.shell.state().WarnLog.isOpen()) << "the run goes on";
            disk.release();
            rig.shell.state().WarnLog.writeLine("after the failed close");
            ASSERT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        }
        // Needed for the cases that closed at the first attempt; after a failed one the filler is
        // already gone and this does nothing.
        disk.release();
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        expectEverythingThere(rig, error != "<no error>"
                                       ? std::vector<std::string>{"after the failed close"}
                                       : std::vector<std::string>{});
        // A fatal check inside the helper ends only the helper, so the loop has to be left here.
        if (HasFatalFailure())
            return;
    }
    // Guards against a test that proves nothing: if each close had found enough room, the branch
    // for a full disk would not have run.
    EXPECT_GT(failed, 0) << "the disk never ran full";
    std::printf("[ figures ] shutdown on a full disk: %d cases, %d stopped with Disk full, none "
                "lost data\n",
                kMostPages + 1, failed);
}

TEST(DiskFull, AtStartUpTheSealedFilesStayAndTheNextStartFindsEverything)
{
    SKIP_WITHOUT_SMALL_DISK();
    SmallDisk disk(kDiskSize);
    int failed = 0;
    int cases = 0;
    // On the second day the administrator key has expired: start-up also writes a new key file
    // and saves the journal.
    for (const runtime::DateTime day :
         {testing_support::kProvisionedAt, testing_support::kProvisionedAt + 11}) {
        for (int pages = 0; pages <= kMostPages; ++pages) {
            SCOPED_TRACE(std::to_string(pages) + " pages free, day " + std::to_string(day));
            TempFoldersOn onDisk(disk.path());
            ShellRig rig;
            rig.start();
            work(rig);
            rig.close();

            disk.fill(pages * kPage);
            rig.clock.value = day;
            varnel::Shell full(rig.ui, rig.timer, rig.services());
            const std::string error = errorOf([&] { full.FormCreate(); });
            ++cases;
            if (error != "<no error>") {
                ++failed;
                EXPECT_EQ(error, "Disk full");
                expectNoPendingFile(rig);
            }
            // The window closes whether or not its start-up finished; on a full disk the close
            // may fail too, and is tried again once there is room.
            if (errorOf([&] { full.FormClose(); }) != "<no error>") {
                disk.release();
                ASSERT_EQ(errorOf([&] { full.FormClose(); }), "<no error>");
            }
            disk.release();
            EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
            expectEverythingThere(rig);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(failed, 0) << "the disk never ran full";
    std::printf("[ figures ] start-up on a full disk: %d cases, %d stopped with Disk full, none "
                "lost data\n",
                cases, failed);
}

TEST(DiskFull, ProvisioningLeavesNoHalfMadeServiceFolder)
{
    SKIP_WITHOUT_SMALL_DISK();
    SmallDisk disk(kDiskSize);
    int failed = 0;
    for (int pages = 0; pages <= 8; ++pages) {
        SCOPED_TRACE(std::to_string(pages) + " pages free");
        const fs::path dir = disk.path() / "work";
        disk.fill(pages * kPage);
        const std::string error = errorOf([&] {
            varnel::provision(dir, {testing_support::kAdminPassword, testing_support::kQuestions,
                                    testing_support::kKeyDigits, testing_support::kProvisionedAt});
        });
        if (error != "<no error>") {
            ++failed;
            EXPECT_NE(error.find("Диск заполнен: на нём не осталось места."), std::string::npos)
                << error;
            EXPECT_FALSE(fs::exists(dir)) << "every folder that the run made is gone again";
        } else {
            EXPECT_EQ(folderEntries(dir / "Sh"), kAtRestFiles);
        }
        disk.release();
        fs::remove_all(dir);
    }
    EXPECT_GT(failed, 0);
}

// Uses a limit on the size of a single file instead of a small disk, so it needs no root and is
// not skipped. It also lets the failing file be chosen: 64 bytes stop the journal, 4096 let the
// journal through and stop the log.
TEST(DiskFull, AStartUpThatStopsLeavesTheFolderAsItWasOnceTheWindowCloses)
{
    struct Case {
        const char* name;
        rlim_t limit;
    };
    const Case cases[] = {
        {"the journal does not fit", 64},
        {"the journal fits, the log does not", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        rig.start();
        work(rig);
        rig.close();
        // The second case rests on this: were the log to fit into 4096 bytes, the start would not
        // stop.
        ASSERT_GT(fs::file_size(rig.at(files::WarnSealed)), 4096u);
        const std::string journalSealed = readFile(rig.at(files::JournalSealed));
        const std::string journalSignature = readFile(rig.at(files::JournalSignature));

        varnel::Shell full(rig.ui, rig.timer, rig.services());
        {
            // The inner block ends the life of the limit before the window is closed, so only the
            // start-up runs under it.
            const FileSizeLimit limit(c.limit);
            EXPECT_EQ(errorOf([&] { full.FormCreate(); }), "Disk full");
        }
        EXPECT_EQ(errorOf([&] { full.FormClose(); }), "<no error>");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles) << "no plain copy stays at rest";
        // Same bytes as before the start: closing after a stopped start-up must not seal anew from
        // a journal that was only partly restored.
        EXPECT_EQ(readFile(rig.at(files::JournalSealed)), journalSealed);
        EXPECT_EQ(readFile(rig.at(files::JournalSignature)), journalSignature);
        expectEverythingThere(rig);
    }
}

TEST(DiskFull, AHandlerThatCannotWriteTellsSoAndLeavesNoHalfLine)
{
    SKIP_WITHOUT_SMALL_DISK();
    SmallDisk disk(kDiskSize);
    TempFoldersOn onDisk(disk.path());
    ShellRig rig;
    rig.start();
    work(rig);
    // The log ends a few bytes before a page boundary, so that the next line needs a new page
    // and part of it would still fit.
    while (fs::file_size(rig.at(files::Warn)) % kPage < kPage - 40 ||
           fs::file_size(rig.at(files::Warn)) % kPage > kPage - 20)
        rig.shell.state().WarnLog.writeLine("x");
    const std::string journal = readFile(rig.at(files::Journal));
    const std::string log = readFile(rig.at(files::Warn));

    disk.fill(0);
    const auto guarded = [&](auto handler) {
        rig.messages.errors.clear();
        runtime::guarded(rig.messages, handler);
        return rig.messages.errors;
    };
    // A refused login cannot be logged.
    rig.ui.setText(Field::Edit_login, "nobody");
    rig.ui.setText(Field::MaskEdit_password, "x");
    EXPECT_EQ(guarded([&] { rig.shell.Button_okClick(); }), std::vector<std::string>{"Disk full."});
    EXPECT_EQ(readFile(rig.at(files::Warn)), log) << "not half a line";
    // A registration cannot be saved.
    rig.ui.setTabIndex(1);
    rig.ui.setText(Field::Edit_name, "boris");
    rig.ui.setText(Field::MaskEdit_pas, "secret2");
    EXPECT_EQ(guarded([&] { rig.shell.Button_changeClick(); }),
              std::vector<std::string>{"Disk full."});
    EXPECT_EQ(readFile(rig.at(files::Journal)), journal);
    expectNoPendingFile(rig);

    // Room again: the next event is logged whole, after the last whole line.
    disk.release();
    rig.ui.setText(Field::Edit_login, "later");
    EXPECT_TRUE(guarded([&] { rig.shell.Button_okClick(); }).empty());
    const std::string refused = varnel::warningText(varnel::Warning::AccessDenied, "later");
    EXPECT_EQ(readFile(rig.at(files::Warn)),
              log + runtime::dateTimeToStr(rig.clock.value) + refused + "\r\n");
    EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
    expectEverythingThere(rig, {refused});
}

TEST(DiskFull, TessikLeavesTheOlderOutputAndSignatureWhole)
{
    SKIP_WITHOUT_SMALL_DISK();
    SmallDisk disk(kDiskSize);
    const fs::path out = disk.path() / "out";
    fs::create_directories(out);
    testing_support::TempDir elsewhere;
    std::string text;
    for (int i = 0; text.size() < 100'000; ++i)
        text += "line " + std::to_string(i) + " of the text to encode\r\n";
    writeFile(elsewhere / "text.txt", text);

    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor encryptor(ui, fakes.services(messages));
    // A sealed copy to decode, made where there is room.
    ui.openDialog.choose(elsewhere / "text.txt");
    ui.saveDialog.choose(elsewhere / "sealed.txt");
    encryptor.encode();
    int failed = 0;
    int cases = 0;
    for (const bool encoding : {true, false}) {
        for (int pages = 0; pages <= 30; pages += 3) {
            SCOPED_TRACE(std::string(encoding ? "encode, " : "decode, ") + std::to_string(pages) +
                         " pages free");
            writeFile(out / "result.txt", "the older result");
            writeFile(out / "signature.ini", "OLDSIGN!");
            writeFile(out / "result.txt.sig", "OLDOWNS!");
            disk.fill(pages * kPage);
            messages.errors.clear();
            ui.openDialog.answers = {elsewhere / (encoding ? "text.txt" : "sealed.txt")};
            ui.saveDialog.answers = {out / "result.txt"};
            runtime::guarded(messages, [&] {
                if (encoding)
                    encryptor.encode();
                else
                    encryptor.decode();
            });
            ++cases;
            if (!messages.errors.empty()) {
                ++failed;
                EXPECT_EQ(messages.errors, std::vector<std::string>{"Disk full."});
                EXPECT_EQ(readFile(out / "result.txt"), "the older result");
                EXPECT_EQ(readFile(out / "signature.ini"), "OLDSIGN!");
                EXPECT_EQ(readFile(out / "result.txt.sig"), "OLDOWNS!");
            } else if (!encoding) {
                EXPECT_EQ(readFile(out / "result.txt"), text);
            }
            EXPECT_EQ(folderEntries(out),
                      (std::set<std::string>{"result.txt", "result.txt.sig", "signature.ini"}))
                << "no work file left";
            disk.release();
        }
    }
    EXPECT_GT(failed, 0);
    std::printf("[ figures ] tessik on a full disk: %d cases, %d stopped with Disk full, none lost "
                "a file\n",
                cases, failed);
}

// Runs `work` with this program's writes cut short after `room` bytes, or noted without a cut.
class WritesCutShort {
public:
    explicit WritesCutShort(std::optional<std::uint64_t> room,
                            std::optional<std::size_t> lone = std::nullopt)
    {
        short_write::State& s = short_write::state();
        const std::lock_guard lock(s.mutex);
        s.noting = !room && !lone;
        s.room = room;
        s.lone = lone;
        s.calls = 0;
        s.nothingNext = -1;
        s.written = 0;
        s.sizes.clear();
    }
    ~WritesCutShort()
    {
        short_write::State& s = short_write::state();
        const std::lock_guard lock(s.mutex);
        s.noting = false;
        s.room.reset();
        s.lone.reset();
        s.nothingNext = -1;
    }
    WritesCutShort(const WritesCutShort&) = delete;
    WritesCutShort& operator=(const WritesCutShort&) = delete;
    std::vector<std::size_t> sizes() const
    {
        short_write::State& s = short_write::state();
        const std::lock_guard lock(s.mutex);
        return s.sizes;
    }
};

// What an attempt is given: `underCut(work)` runs the work under test with the writes cut short
// (or, on the first attempt, noted), and `cut` tells which.
using UnderCut = std::function<void(const std::function<void()>& work)>;

// Makes `attempt` once with its writes noted, then once for each cut: at the first, the middle
// and the last byte of every write that the first made. With `eachAlone`, also each of those
// writes cut alone, for work whose every write is output that must be whole (the shell and
// provisioning also write the list of hidden folders, whose failure is ignored as a folder's
// attributes are, and which then stays as it was).
void everyWriteCutShort(const std::function<void(const UnderCut& underCut, bool cut)>& attempt,
                        bool eachAlone = false)
{
    std::vector<std::size_t> sizes;
    attempt(
        [&](const std::function<void()>& work) {
            const WritesCutShort noted(std::nullopt);
            work();
            sizes = noted.sizes();
        },
        false);
    ASSERT_FALSE(sizes.empty()) << "the work wrote nothing";
    std::set<std::uint64_t> cuts;
    std::uint64_t at = 0;
    for (const std::size_t size : sizes) {
        cuts.insert({at, at + size / 2, at + size - 1});
        at += size;
    }
    for (const std::uint64_t room : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(room) + " of " + std::to_string(at) + " bytes");
        attempt(
            [&](const std::function<void()>& work) {
                const WritesCutShort cut(room);
                work();
            },
            true);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    for (std::size_t lone = 0; eachAlone && lone < sizes.size(); ++lone) {
        SCOPED_TRACE("write " + std::to_string(lone) + " of " + std::to_string(sizes.size()) +
                     " cut short alone");
        attempt(
            [&](const std::function<void()>& work) {
                const WritesCutShort cut(std::nullopt, lone);
                work();
            },
            true);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(ShortWrite, AtShutdownThePlainFilesStayAndTheNextCloseSeals)
{
    everyWriteCutShort([](const UnderCut& underCut, bool cut) {
        ShellRig rig;
        rig.start();
        work(rig);
        const std::string journal = readFile(rig.at(files::Journal));
        const std::string quest = readFile(rig.at(files::Quest));
        const std::string log = readFile(rig.at(files::Warn));
        std::string error;
        underCut([&] { error = errorOf([&] { rig.close(); }); });
        if (cut) {
            EXPECT_EQ(error, "Disk full");
            EXPECT_EQ(readFile(rig.at(files::Journal)), journal);
            EXPECT_EQ(readFile(rig.at(files::Quest)), quest);
            EXPECT_EQ(readFile(rig.at(files::Warn)), log);
            expectNoPendingFile(rig);
            ASSERT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        } else {
            ASSERT_EQ(error, "<no error>");
        }
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        expectEverythingThere(rig);
    });
}

TEST(ShortWrite, TessikLeavesTheOlderOutputAndSignatureWhole)
{
    testing_support::TempDir dir;
    std::string text;
    for (int i = 0; text.size() < 40'000; ++i)
        text += "line " + std::to_string(i) + " of the text to encode\r\n";
    writeFile(dir / "text.txt", text);
    for (const bool encoding : {true, false}) {
        SCOPED_TRACE(encoding ? "encode" : "decode");
        everyWriteCutShort(
            [&](const UnderCut& underCut, bool cut) {
                testing_support::RecordingMessages messages;
                testing_support::FakeEncryptorUi ui;
                testing_support::FakeEncryptorServices fakes;
                tessik::Encryptor encryptor(ui, fakes.services(messages));
                fs::create_directories(dir / "out");
                if (!encoding) {
                    ui.openDialog.choose(dir / "text.txt");
                    ui.saveDialog.choose(dir / "sealed.txt");
                    encryptor.encode();
                }
                writeFile(dir / "out" / "result.txt", "the older result");
                writeFile(dir / "out" / "signature.ini", "OLDSIGN!");
                writeFile(dir / "out" / "result.txt.sig", "OLDOWNS!");
                ui.openDialog.answers = {dir / (encoding ? "text.txt" : "sealed.txt")};
                ui.saveDialog.answers = {dir / "out" / "result.txt"};
                underCut([&] {
                    runtime::guarded(messages, [&] {
                        if (encoding)
                            encryptor.encode();
                        else
                            encryptor.decode();
                    });
                });
                if (cut) {
                    EXPECT_EQ(messages.errors, std::vector<std::string>{"Disk full."});
                    EXPECT_EQ(readFile(dir / "out" / "result.txt"), "the older result");
                    EXPECT_EQ(readFile(dir / "out" / "signature.ini"), "OLDSIGN!");
                    EXPECT_EQ(readFile(dir / "out" / "result.txt.sig"), "OLDOWNS!");
                } else {
                    EXPECT_TRUE(messages.errors.empty());
                }
                EXPECT_EQ(folderEntries(dir / "out"),
                          (std::set<std::string>{"result.txt", "result.txt.sig", "signature.ini"}))
                    << "no work file left";
                fs::remove_all(dir / "out");
            },
            true);
    }
}

TEST(ShortWrite, ProvisioningLeavesNoHalfMadeServiceFolder)
{
    testing_support::TempDir dir;
    everyWriteCutShort([&](const UnderCut& underCut, bool cut) {
        const fs::path work = dir / "work";
        std::string error;
        underCut([&] {
            error = errorOf([&] {
                varnel::provision(work,
                                  {testing_support::kAdminPassword, testing_support::kQuestions,
                                   testing_support::kKeyDigits, testing_support::kProvisionedAt});
            });
        });
        if (cut) {
            EXPECT_NE(error.find("Диск заполнен: на нём не осталось места."), std::string::npos)
                << error;
            EXPECT_FALSE(fs::exists(work)) << "every folder that the run made is gone again";
        } else {
            ASSERT_EQ(error, "<no error>");
            EXPECT_EQ(folderEntries(work / "Sh"), kAtRestFiles);
        }
        fs::remove_all(work);
    });
}

} // namespace
