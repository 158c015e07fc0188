// SPDX-License-Identifier: GPL-3.0-or-later
// The shell at the edges of its run: a second run on the same folder, the person's own files and
// links in the working folder, damaged service files, and the warnings log across restarts.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

#include "ChildProcess.h"
#include "LeftWork.h"
#include "ShellRig.h"
#include "runtime/DateTime.h"
#include "runtime/FolderLock.h"
#include "runtime/RuntimeError.h"
#include "shell/FolderTexts.h"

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

// A start that finds the folder held says who holds it, as the holder's mark tells: a shell, a
// command of varnel-init, or a run that cannot be told.
TEST(OneRunPerFolder, ARefusedStartSaysWhoHoldsTheFolder)
{
    struct Case {
        const char* name;
        int mark;
        std::string said;
    };
    const Case cases[] = {
        {"a running shell", static_cast<int>(varnel::FolderHolder::Shell),
         "Оболочка уже запущена с этой папкой."},
        {"a command of varnel-init", static_cast<int>(varnel::FolderHolder::Tool),
         "С этой папкой сейчас работает команда varnel-init"},
        {"a holder without a mark", 0,
         "занимает другой запуск: оболочка varnel или команда "
         "varnel-init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        HeldChild holder([&] {
            static runtime::FolderLock held;
            if (held.tryLockFolder(rig.at(files::Sh), c.mark) !=
                runtime::FolderLock::Outcome::Locked)
                throw std::runtime_error("not locked");
        });
        ASSERT_TRUE(holder.ok());
        const auto before = snapshot(rig.dir.path());
        rig.start();
        EXPECT_TRUE(rig.shell.startRefused());
        ASSERT_EQ(rig.messages.messages.size(), 1u);
        EXPECT_EQ(rig.messages.messages[0],
                  varnel::startRefusedText(static_cast<varnel::FolderHolder>(c.mark)));
        EXPECT_NE(rig.messages.messages[0].find(c.said), std::string::npos)
            << rig.messages.messages[0];
        rig.close();
        EXPECT_EQ(snapshot(rig.dir.path()), before);
    }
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

// Whatever stands where start-up writes a plain service file and is no regular file is refused
// before anything is written, and the box names the file.
TEST(ServiceFiles, AnEntryInPlaceOfAPlainFileIsRefusedNamingTheFile)
{
    struct Kind {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Kind kinds[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link", [](const fs::path& p) { fs::create_symlink("elsewhere", p); }},
    };
    for (const varnel::ServiceFile& file : varnel::kServiceFiles) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(file.plain.string() + " as " + kind.name);
            ShellRig rig;
            kind.make(rig.at(file.plain));
            std::string where;
            try {
                rig.start();
            } catch (const runtime::RuntimeError& e) {
                EXPECT_EQ(std::string(e.what()), "File access denied");
                where = e.where();
            }
            EXPECT_EQ(where, runtime::stepLine(file.plain, file.unsealStep));
            EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
            auto expected = kAtRestFiles;
            expected.insert(file.plain.filename().string());
            EXPECT_EQ(folderEntries(rig.at(files::Sh)), expected);
        }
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

// A stored signature that is not a regular file of 8 bytes never matches, even when it holds or
// leads to the right bytes: the mismatch line, start-up goes on with the journal without waiting
// on a FIFO, and the run's own signature takes the entry's place.
TEST(Signature, AStoredSignatureThatIsNotARegularEightByteFileGivesTheMismatchLine)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const auto replaceBy = [](const fs::path& s, const std::function<void(const fs::path&)>& make) {
        const fs::path other = s.parent_path().parent_path() / "other";
        make(other);
        fs::rename(other, s);
    };
    const Case cases[] = {
        {"removed", [](const fs::path& s) { fs::remove(s); }},
        {"empty", [](const fs::path& s) { writeFile(s, ""); }},
        {"seven bytes", [](const fs::path& s) { writeFile(s, readFile(s).substr(0, 7)); }},
        {"nine bytes", [](const fs::path& s) { writeFile(s, readFile(s) + "x"); }},
        {"a FIFO",
         [&](const fs::path& s) {
             replaceBy(s, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
         }},
        {"a link to the right bytes",
         [&](const fs::path& s) {
             const fs::path copy = s.parent_path().parent_path() / "copy";
             fs::copy_file(s, copy);
             replaceBy(s, [&](const fs::path& p) { fs::create_symlink(copy, p); });
         }},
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
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(rig.at(files::JournalSignature))));
        rig.close();
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    }
}

// The run works on the folder that it locked: renamed during the run, with another folder put
// under the old name, the renamed folder is the one that the close seals, and nothing of the run
// goes to the new one.
TEST(HeldFolder, ARenameOfTheServiceFolderDuringARunMovesNothingElsewhere)
{
    ShellRig rig;
    ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
    fs::rename(rig.at(files::Sh), rig.at("Sh.old"));
    fs::create_directory(rig.at(files::Sh));
    rig.shell.state().WarnLog.writeLine("01.01.2027 event after the rename");
    EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
    EXPECT_EQ(folderEntries(rig.at("Sh.old")), kAtRestFiles);
    EXPECT_TRUE(folderEntries(rig.at(files::Sh)).empty());

    fs::remove(rig.at(files::Sh));
    fs::rename(rig.at("Sh.old"), rig.at(files::Sh));
    varnel::Shell next(rig.ui, rig.timer, rig.services());
    ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
    EXPECT_EQ(rig.warnLines(), std::vector<std::string>{"01.01.2027 event after the rename"});
    next.FormClose();
}

// A service folder that is a link is refused with a line that says so, and the folder it leads
// to is left as it was, at its start and at its close.
TEST(HeldFolder, ALinkedServiceFolderIsRefused)
{
    ShellRig rig;
    fs::rename(rig.at(files::Sh), rig.at("real"));
    fs::create_directory_symlink("real", rig.at(files::Sh));
    const auto before = snapshot(rig.at("real"));
    std::string where;
    try {
        rig.start();
    } catch (const runtime::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
        where = e.where();
    }
    EXPECT_EQ(where, varnel::symlinkedServiceFolderText(rig.at(files::Sh)))
        << "the words of varnel-init's commands and of provisioning";
    EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
    EXPECT_EQ(snapshot(rig.at("real")), before);
    EXPECT_TRUE(fs::is_symlink(rig.at(files::Sh)));
}

// Whatever comes to stand under the log's name during a run, the next line is not lost and is
// never written through an entry that is not the run's own: it goes to the file under the name
// (an editor's save), or to a log of the run's own put back in place of a link, a FIFO, a second
// name or nothing, holding the log as the run last wrote it. What a link points at and the other
// name of a hard link stay as they were; the next run reads every line.
TEST(WarningsLog, NoLineIsLostWhateverReplacesTheLogDuringARun)
{
    struct Case {
        const char* name;
        // Replaces the log; returns what the log holds before the next line.
        std::function<std::string(ShellRig&, const std::string& before)> replace;
    };
    const auto putInPlace = [](ShellRig& rig, const std::function<void(const fs::path&)>& make) {
        make(rig.at("Sh/new"));
        fs::rename(rig.at("Sh/new"), rig.at(files::Warn));
    };
    const Case cases[] = {
        {"an editor's save",
         [&](ShellRig& rig, const std::string& before) {
             putInPlace(rig, [&](const fs::path& p) { writeFile(p, before + "edited\r\n"); });
             return before + "edited\r\n";
         }},
        {"a link to the person's file",
         [&](ShellRig& rig, const std::string& before) {
             putInPlace(rig,
                        [&](const fs::path& p) { fs::create_symlink(rig.at("outside.txt"), p); });
             return before;
         }},
        {"a link to nothing",
         [&](ShellRig& rig, const std::string& before) {
             putInPlace(rig, [&](const fs::path& p) { fs::create_symlink(rig.at("none"), p); });
             return before;
         }},
        {"a FIFO",
         [&](ShellRig& rig, const std::string& before) {
             putInPlace(rig, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
             return before;
         }},
        {"a second name outside",
         [&](ShellRig& rig, const std::string& before) {
             fs::create_hard_link(rig.at(files::Warn), rig.at("second-name.txt"));
             return before;
         }},
        {"nothing",
         [&](ShellRig& rig, const std::string& before) {
             fs::remove(rig.at(files::Warn));
             return before;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        writeFile(rig.at("outside.txt"), "the person's file");
        ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
        rig.shell.state().WarnLog.writeLine("01.01.2027 first");
        const std::string before = readFile(rig.at(files::Warn));
        const std::string expected = c.replace(rig, before) + "01.01.2027 second\r\n";
        ASSERT_EQ(errorOf([&] { rig.shell.state().WarnLog.writeLine("01.01.2027 second"); }),
                  "<no error>");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(rig.at(files::Warn))));
        EXPECT_EQ(readFile(rig.at(files::Warn)), expected);
        EXPECT_EQ(readFile(rig.at("outside.txt")), "the person's file");
        if (fs::exists(rig.at("second-name.txt"))) {
            EXPECT_EQ(readFile(rig.at("second-name.txt")), before);
        }
        EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);

        varnel::Shell next(rig.ui, rig.timer, rig.services());
        ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
        EXPECT_EQ(readFile(rig.at(files::Warn)), expected);
        next.FormClose();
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
        EXPECT_EQ(testing_support::crlfLines(text).size(), testing_support::kQuestions.size() + 1);
        shell.FormClose();
    }
}
