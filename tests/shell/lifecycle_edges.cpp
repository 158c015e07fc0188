// SPDX-License-Identifier: GPL-3.0-or-later
// The shell at the edges of its run: a second run on the same folder, the person's own files and
// links in the working folder, damaged service files, and the warnings log across restarts.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

#include "ChildProcess.h"
#include "LeftWork.h"
#include "ShellRig.h"
#include "runtime/DateTime.h"

namespace fs = std::filesystem;
namespace files = varnel::files;
using testing_support::errorOf;
using testing_support::folderEntries;
using testing_support::HeldChild;
using testing_support::kAtRestFiles;
using testing_support::kInRunFiles;
using testing_support::kMismatch;
using testing_support::kRecovered;
using testing_support::readFile;
using testing_support::ShellRig;
using testing_support::writeFile;

namespace {

// Every entry under a folder, links not followed: its kind, its mode and its content or target.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        struct stat info {};
        ::lstat(path.c_str(), &info);
        std::string what = std::to_string(info.st_mode) + " ";
        if (S_ISLNK(info.st_mode))
            what += "-> " + fs::read_symlink(path).string();
        else if (S_ISREG(info.st_mode))
            what += readFile(path);
        entries[fs::relative(path, root).string()] = what;
    }
    return entries;
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

// A second start while a live run holds the folder says so and changes nothing, not even at its
// close; once the holder is killed, the next start takes the folder over.
TEST(OneRunPerFolder, ASecondStartTouchesNothingAndAKilledHolderDoesNotBlock)
{
    ShellRig rig;
    HeldChild first([&rig] {
        rig.start();
        rig.registerUser(1, "olga", "secret1", "10000", {"a", "b", "c"});
        rig.shell.state().WarnLog.writeLine("event of the first run");
    });
    ASSERT_TRUE(first.ok());
    const auto before = snapshot(rig.dir.path());
    ASSERT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);

    varnel::Shell second(rig.ui, rig.timer, rig.services());
    EXPECT_EQ(errorOf([&] { second.FormCreate(); }), "<no error>");
    EXPECT_TRUE(second.startRefused());
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    EXPECT_NE(rig.messages.messages[0].find("уже запущена с этой папкой"), std::string::npos)
        << rig.messages.messages[0];
    EXPECT_EQ(errorOf([&] { second.FormClose(); }), "<no error>");
    EXPECT_EQ(snapshot(rig.dir.path()), before) << "byte for byte as it was";

    first.kill();
    varnel::Shell third(rig.ui, rig.timer, rig.services());
    ASSERT_EQ(errorOf([&] { third.FormCreate(); }), "<no error>");
    EXPECT_FALSE(third.startRefused());
    EXPECT_EQ(third.state().XMLDocument1.login(1), "olga");
    EXPECT_EQ(rig.warnLinesWith("event of the first run"), 1);
    EXPECT_EQ(rig.warnLinesWith(kRecovered), 1);
    third.FormClose();
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
}

// Nothing that can be deleted inside the service folder holds the run's lock: with the living run's
// folder emptied of any lock file, a second start is still refused and touches nothing.
TEST(OneRunPerFolder, DeletingAFileInsideTheFolderDoesNotFreeIt)
{
    ShellRig rig;
    HeldChild first([&rig] { rig.start(); });
    ASSERT_TRUE(first.ok());
    fs::remove(rig.at("Sh/varnel.lock"));
    for (const auto& entry : fs::directory_iterator(rig.at(files::Sh)))
        ASSERT_TRUE(kInRunFiles.count(entry.path().filename().string()))
            << entry.path() << ": no lock file to delete";
    const auto before = snapshot(rig.dir.path());

    varnel::Shell second(rig.ui, rig.timer, rig.services());
    EXPECT_EQ(errorOf([&] { second.FormCreate(); }), "<no error>");
    EXPECT_TRUE(second.startRefused());
    EXPECT_EQ(errorOf([&] { second.FormClose(); }), "<no error>");
    EXPECT_EQ(snapshot(rig.dir.path()), before) << "byte for byte as it was";
}

// The person's own entries under the names of the system's transient files, and scratch files a
// killed start left inside Sh: a run leaves the first as they were and clears the second.
TEST(WorkingFolder, ThePersonsOwnEntriesStayAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void(ShellRig&)> make;
    };
    const Case cases[] = {
        {"link temp", [](ShellRig& r) { fs::create_symlink(r.at("outside.txt"), r.at("temp")); }},
        {"file temp 0644",
         [](ShellRig& r) {
             writeFile(r.at("temp"), "my notes");
             fs::permissions(r.at("temp"), static_cast<fs::perms>(0644));
         }},
        {"folder temp",
         [](ShellRig& r) {
             fs::create_directory(r.at("temp"));
             writeFile(r.at("temp/inside"), "x");
         }},
        {"links tmp.txt and time",
         [](ShellRig& r) {
             fs::create_symlink(r.at("outside.txt"), r.at("tmp.txt"));
             fs::remove(r.at("time"));
             fs::create_symlink(r.at("outside.txt"), r.at("time"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        writeFile(rig.at("outside.txt"), "the person's file");
        writeFile(rig.at("time"), "my timetable");
        c.make(rig);
        auto before = snapshot(rig.dir.path());

        ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
        EXPECT_EQ(modeOf(rig.at(files::Journal)), 0600u);
        rig.registerUser(0, "anna", "secret1", "11111", {"x", "y", "z"});
        EXPECT_EQ(modeOf(rig.at(files::Journal)), 0600u) << "after a save too";
        rig.shell.state().WarnLog.writeLine("event");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles) << "no scratch file is left";
        const auto during = snapshot(rig.dir.path());
        for (const auto& [name, what] : before) {
            if (!name.starts_with("Sh") && name != ".hidden") {
                EXPECT_EQ(during.at(name), what) << name << " in the run";
            }
        }

        ASSERT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        auto after = snapshot(rig.dir.path());
        for (auto* entries : {&before, &after})
            std::erase_if(*entries, [](const auto& e) {
                return e.first.starts_with("Sh") || e.first == ".hidden";
            });
        EXPECT_EQ(after, before);
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    }
}

// The person's list of hidden folders, however long, is back after the close with every line of
// theirs: the run adds and removes only the lines of its own folders.
TEST(WorkingFolder, ThePersonsHiddenListOfAnySizeIsBackAfterTheClose)
{
    ShellRig rig;
    std::string list = "myprivate\nnotes\n";
    for (int i = 0; list.size() < 1'200'000; ++i)
        list += "folder-" + std::to_string(i) + "\n";
    writeFile(rig.at(".hidden"), list);
    ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
    EXPECT_TRUE(rig.messages.messages.empty());
    EXPECT_TRUE(readFile(rig.at(".hidden")) == list + "Sh\nA\nB\nC\nD\nE\n");
    ASSERT_EQ(errorOf([&] { rig.close(); }), "<no error>");
    const std::string after = readFile(rig.at(".hidden"));
    EXPECT_TRUE(after == list) << after.size() << " bytes, not " << list.size();
}

// A list that the run may not change stays as it is; the start says so once, naming it, and the
// run goes on.
TEST(WorkingFolder, AHiddenListThatCannotBeChangedIsLeftAndTheStartSaysSo)
{
    ShellRig rig;
    fs::create_directory(rig.at(".hidden"));
    writeFile(rig.at(".hidden/inside"), "the person's");
    ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    const std::string& message = rig.messages.messages[0];
    EXPECT_NE(message.find("Файл " + rig.at(".hidden").string() + " (список скрытых папок)"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Папки Sh, A, B, C, D, E не скрыты"), std::string::npos) << message;
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
    ASSERT_EQ(errorOf([&] { rig.close(); }), "<no error>");
    EXPECT_EQ(rig.messages.messages.size(), 1u);
    EXPECT_EQ(readFile(rig.at(".hidden/inside")), "the person's");
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
}

TEST(WorkingFolder, ScratchFilesOfAKilledStartGoAtTheNextStart)
{
    using testing_support::LeftWork;
    ShellRig rig;
    // Work files that killed runs left, with and without their lock, and files that only have
    // names like scratch files: those are not the shell's to take, even in its own folder.
    const LeftWork rebuilt(rig.at(files::Journal), LeftWork::Run::Killed, {});
    const LeftWork checked(rig.at(files::JournalSealed), LeftWork::Run::Killed);
    const LeftWork key(rig.at(files::Key), LeftWork::Run::Killed);
    for (const LeftWork* work : {&rebuilt, &checked, &key}) {
        ASSERT_FALSE(work->path().empty());
        writeFile(work->path(), "left behind");
    }
    const std::set<std::string> lookAlikes = {"Journals.xml.rebuild-Ab12Cd",
                                              "JournalsZ.check-Zz9Yy8", "time.q1W2e3"};
    for (const std::string& name : lookAlikes)
        writeFile(rig.at(files::Sh) / name, "left behind");
    rig.start();
    std::set<std::string> expected = kInRunFiles;
    expected.insert(lookAlikes.begin(), lookAlikes.end());
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), expected);
    rig.close();
}

// A link where a plain service file goes: start-up stops with the guarded error before anything
// is written, the link and what it points at stay as they were, and the close leaves the folder at
// rest beside the link.
TEST(ServiceFiles, ALinkInPlaceOfAPlainFileIsNeverFollowed)
{
    for (const fs::path& plain : {files::Journal, files::Quest, files::Warn}) {
        SCOPED_TRACE(plain.string());
        ShellRig rig;
        writeFile(rig.at("outside.txt"), "the person's file");
        fs::create_symlink(rig.at("outside.txt"), rig.at(plain));

        EXPECT_EQ(errorOf([&] { rig.start(); }), "File access denied");
        EXPECT_TRUE(fs::is_symlink(rig.at(plain)));
        EXPECT_EQ(readFile(rig.at("outside.txt")), "the person's file");
        EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        auto expected = kAtRestFiles;
        expected.insert(plain.filename().string());
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), expected);
        EXPECT_TRUE(fs::is_symlink(rig.at(plain)));
        EXPECT_EQ(readFile(rig.at("outside.txt")), "the person's file");
    }
}

// A FIFO or a folder where start-up reads a service file is refused at once, and left as it is.
TEST(ServiceFiles, AFifoOrAFolderInPlaceOfAFileToReadIsRefused)
{
    for (const fs::path& file : {files::Key, files::JournalSealed, files::WarnSealed}) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(file.string() + (fifo ? " as a FIFO" : " as a folder"));
            ShellRig rig;
            fs::remove(rig.at(file));
            if (fifo)
                ASSERT_EQ(::mkfifo(rig.at(file).c_str(), 0600), 0);
            else
                fs::create_directory(rig.at(file));
            EXPECT_EQ(errorOf([&] { rig.start(); }), "File access denied");
            EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
            EXPECT_EQ(fs::is_fifo(rig.at(file)), fifo);
            EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        }
    }
}

// The stored signature is read after the sealed forms are gone: a FIFO there stops start-up at
// once, and the close seals the run and puts a signature file in its place.
TEST(ServiceFiles, AFifoInPlaceOfTheStoredSignatureDoesNotHangTheStart)
{
    ShellRig rig;
    fs::remove(rig.at(files::JournalSignature));
    ASSERT_EQ(::mkfifo(rig.at(files::JournalSignature).c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { rig.start(); }), "File access denied");
    EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    EXPECT_TRUE(fs::is_regular_file(rig.at(files::JournalSignature)));
}

// The key file's content is the key: no error shows any of it, and a huge line is not read in.
TEST(ServiceFiles, AKeyFileErrorNamesTheFileAndShowsNoneOfItsDigits)
{
    const std::string cases[] = {
        "682660363037747 \r\n",
        "6826603630x7747\r\n",
        "68266036303774768266036303774768266036303774768266036303774768266036303774\r\n",
        std::string(8 << 20, '7') + "\r\n",
        "\r\n682660363037747\r\n",
    };
    for (const std::string& key : cases) {
        SCOPED_TRACE(key.substr(0, 40));
        ShellRig rig;
        writeFile(rig.at(files::Key), key);
        const std::string error = errorOf([&] { rig.start(); });
        EXPECT_EQ(error, "'Sh/key' is not a valid integer value");
        EXPECT_EQ(error.find_first_of("0123456789"), std::string::npos);
        // Nothing is added to the folder: the run's lock is held on the folder itself.
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        rig.close();
        EXPECT_EQ(readFile(rig.at(files::Key)), key) << "the key file is never rewritten";
    }
}

// A stored signature that is missing or cut short never matches: the mismatch line, and start-up
// goes on with the journal.
TEST(Signature, AMissingOrShortStoredSignatureGivesTheMismatchLine)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"removed", [](const fs::path& s) { fs::remove(s); }},
        {"empty", [](const fs::path& s) { writeFile(s, ""); }},
        {"seven bytes", [](const fs::path& s) { writeFile(s, readFile(s).substr(0, 7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        c.damage(rig.at(files::JournalSignature));
        ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
        EXPECT_EQ(rig.warnLines(),
                  (std::vector<std::string>{runtime::dateTimeToStr(rig.clock.value) + kMismatch}));
        EXPECT_EQ(rig.journal().login(varnel::kAdminSlot), "Admin");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
        EXPECT_FALSE(rig.shell.state().QuestFile.empty()) << "start-up ran to its end";
        rig.close();
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    }
}

// Restarts one after another, each writing to the log: every event stays a line of its own, for
// every length of the sealed log modulo 8 (the multiple of 8 included).
TEST(WarningsLog, EveryEventStaysOnItsOwnLineAcrossRestarts)
{
    for (int pad = 0; pad < 8; ++pad) {
        SCOPED_TRACE("padding " + std::to_string(pad));
        ShellRig rig;
        std::vector<std::string> expected;
        for (int run = 1; run <= 4; ++run) {
            varnel::Shell shell(rig.ui, rig.timer, rig.services());
            ASSERT_EQ(errorOf([&] { shell.FormCreate(); }), "<no error>");
            const std::string text = readFile(rig.at(files::Warn));
            EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "run " << run;
            EXPECT_EQ(testing_support::crlfLines(text), expected) << "run " << run;
            if (run < 4) {
                const std::string line = "01.01.2027 event " + std::to_string(run) +
                                         std::string(static_cast<std::size_t>(pad * run), 'x');
                shell.state().WarnLog.writeLine(line);
                expected.push_back(line);
            }
            shell.FormClose();
        }
        for (const std::string& line : expected)
            EXPECT_NE(line.front(), ' ');
    }
}

// The question file, whose sealed length is a multiple of 8 or not, reads back line by line.
TEST(ServiceFiles, TheQuestionFileKeepsItsLinesAcrossRestarts)
{
    ShellRig rig;
    for (int run = 0; run < 3; ++run) {
        varnel::Shell shell(rig.ui, rig.timer, rig.services());
        shell.FormCreate();
        const std::string text = readFile(rig.at(files::Quest));
        EXPECT_TRUE(text.ends_with("?\r\n")) << run;
        EXPECT_EQ(testing_support::crlfLines(text).size(), ShellRig::questions().size() + 1);
        shell.FormClose();
    }
}
