// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "LeftWork.h"
#include "ShellRig.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/Convert.h"
#include "runtime/FolderAttributes.h"
#include "runtime/RuntimeError.h"

namespace fs = std::filesystem;
using testing_support::errorOf;
using testing_support::FileSizeLimit;
using testing_support::folderEntries;
using testing_support::kAtRestFiles;
using testing_support::kInRunFiles;
using testing_support::kMismatch;
using testing_support::kRecovered;
using testing_support::readFile;
using testing_support::ShellRig;
namespace files = varnel::files;

namespace {

// A run that has changed the journal and the log, then is killed without its shutdown.
void workAndAbandon(ShellRig& rig)
{
    testing_support::HeldChild run([&rig] {
        rig.start();
        rig.registerUser(3, "olga", "secret1", "01010", {"one", "two", "three"});
        rig.shell.state().WarnLog.writeLine("event before the crash");
    });
    ASSERT_TRUE(run.ok());
    run.kill();
}

} // namespace

TEST(Recovery, APlainFolderLeftByARunWithoutShutdownIsTakenOver)
{
    ShellRig rig;
    workAndAbandon(rig);
    const std::string journal = readFile(rig.at(files::Journal));
    ASSERT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);

    varnel::Shell next(rig.ui, rig.timer, rig.services());
    ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
    EXPECT_EQ(readFile(rig.at(files::Journal)), journal);
    EXPECT_EQ(next.state().XMLDocument1.login(3), "olga");
    EXPECT_EQ(rig.warnLinesWith("event before the crash"), 1);
    EXPECT_EQ(rig.warnLinesWith(kMismatch), 0) << "no stored signature to compare";
    ASSERT_EQ(rig.warnLinesWith(kRecovered), 1);
    EXPECT_EQ(rig.warnLines().back(), runtime::dateTimeToStr(rig.clock.value) + kRecovered);
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
    EXPECT_EQ(next.state().QuestFile, files::Quest);
    next.FormClose();
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles)
        << "the next shutdown seals everything again";

    varnel::Shell third(rig.ui, rig.timer, rig.services());
    third.FormCreate();
    EXPECT_EQ(rig.warnLinesWith(kRecovered), 1);
    EXPECT_EQ(rig.warnLinesWith(kMismatch), 0);
    EXPECT_EQ(third.state().XMLDocument1.answer(3, 2), "three");
    third.FormClose();
}

// A run keeps its journal's signature to its end, so a plain journal found without its sealed form
// is checked like a sealed one: without any signature beside it, or with one it does not match,
// it is logged as a mismatch as well as restored.
TEST(Recovery, APlainJournalIsCheckedAgainstTheSignatureTheRunLeft)
{
    const auto edited = [](ShellRig& rig) {
        std::string journal = readFile(rig.at(files::Journal));
        const std::size_t at = journal.find(testing_support::kAdminPassword);
        ASSERT_NE(at, std::string::npos);
        journal.replace(at, std::string_view(testing_support::kAdminPassword).size(), "edited1");
        testing_support::writeFile(rig.at(files::Journal), journal);
    };
    struct Case {
        const char* name;
        bool abandonedRun; // a killed run left the folder, else it is at rest
        std::function<void(ShellRig&)> damage;
        int mismatches;
    };
    const Case cases[] = {
        {"a killed run's folder", true, [](ShellRig&) {}, 0},
        {"its signature deleted", true,
         [](ShellRig& rig) { fs::remove(rig.at(files::JournalSignature)); }, 1},
        {"its journal edited", true, edited, 1},
        {"its journal edited, its signature deleted", true,
         [&](ShellRig& rig) {
             edited(rig);
             fs::remove(rig.at(files::JournalSignature));
         },
         1},
        {"a plain journal put in place of the sealed one and its signature", false,
         [&](ShellRig& rig) {
             std::int64_t key = runtime::strToInt64(testing_support::kKeyDigits);
             cipher::unsealTrimmed(key, 0, rig.at(files::JournalSealed), rig.at(files::Journal));
             fs::remove(rig.at(files::JournalSealed));
             fs::remove(rig.at(files::JournalSignature));
             edited(rig);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        if (c.abandonedRun)
            workAndAbandon(rig);
        c.damage(rig);
        varnel::Shell next(rig.ui, rig.timer, rig.services());
        ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
        EXPECT_EQ(rig.warnLinesWith(kRecovered), 1);
        EXPECT_EQ(rig.warnLinesWith(kMismatch), c.mismatches);
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
        next.FormClose();

        // The mismatch is told once: the next run checks what this one sealed.
        varnel::Shell third(rig.ui, rig.timer, rig.services());
        third.FormCreate();
        EXPECT_EQ(rig.warnLinesWith(kMismatch), c.mismatches);
        third.FormClose();
    }
}

// A crash can cut the log inside its last line: the line that start-up adds begins a line of its
// own all the same, and what the log held stays as it was.
TEST(Recovery, TheRestoredLineStartsALineOfItsOwnAfterACutOffLog)
{
    struct Case {
        const char* name;
        std::string tail; // what the crash left at the end of the log
        std::vector<std::string> lastLines;
    };
    const Case cases[] = {
        {"cut inside a line", "event cut in the mid", {"event cut in the mid"}},
        {"cut after blanks", "event cut  ", {"event cut  "}},
        {"a whole line", "event whole\r\n", {"event whole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        testing_support::HeldChild run([&] {
            rig.start();
            rig.shell.state().WarnLog.writeLine("event before the crash");
            rig.shell.state().WarnLog.close();
            std::string log = readFile(rig.at(files::Warn));
            testing_support::writeFile(rig.at(files::Warn), log + c.tail);
        });
        ASSERT_TRUE(run.ok());
        run.kill();

        varnel::Shell next(rig.ui, rig.timer, rig.services());
        ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
        std::vector<std::string> expected = {"event before the crash"};
        expected.insert(expected.end(), c.lastLines.begin(), c.lastLines.end());
        expected.push_back(runtime::dateTimeToStr(rig.clock.value) + kRecovered);
        EXPECT_EQ(rig.warnLines(), expected);
        next.FormClose();
    }
}

TEST(Recovery, OnlyTheFilesWithoutASealedFormAreTakenOver)
{
    // A shutdown that sealed the journal and the questions, then stopped: the log is plain.
    ShellRig rig;
    workAndAbandon(rig);
    const std::string log = readFile(rig.at(files::Warn));
    {
        std::int64_t key = runtime::strToInt64(testing_support::kKeyDigits);
        cipher::seal(key, varnel::kShellChain, rig.at(files::Journal), rig.at(files::JournalSealed),
                     rig.at(files::JournalSignature));
        cipher::seal(key, varnel::kShellChain, rig.at(files::Quest), rig.at(files::QuestSealed),
                     rig.at(files::QuestSignature));
    }
    fs::remove(rig.at(files::Journal));
    // A stale half-written replacement and a stale trim copy are never used.
    const testing_support::LeftWork halfSealed(rig.at(files::WarnSealed),
                                               testing_support::LeftWork::Run::Killed);
    const testing_support::LeftWork halfTrimmed(rig.at(files::Quest),
                                                testing_support::LeftWork::Run::Killed);
    for (const auto* work : {&halfSealed, &halfTrimmed}) {
        ASSERT_FALSE(work->path().empty());
        testing_support::writeFile(work->path(), "half");
    }

    varnel::Shell next(rig.ui, rig.timer, rig.services());
    next.FormCreate();
    EXPECT_EQ(next.state().XMLDocument1.login(3), "olga");
    EXPECT_EQ(rig.warnLinesWith(kMismatch), 0) << "the sealed journal matches its signature";
    EXPECT_EQ(rig.warnLinesWith(kRecovered), 1);
    EXPECT_TRUE(readFile(rig.at(files::Warn)).starts_with(log));
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
    next.FormClose();
}

TEST(Recovery, NeitherFormOfAFileIsStillAnError)
{
    ShellRig rig;
    fs::remove(rig.at(files::QuestSealed));
    EXPECT_EQ(errorOf([&] { rig.start(); }), "File not found");
}

TEST(Shutdown, AFullDiskKeepsThePlainFilesAndTheWindowOpen)
{
    struct Case {
        const char* name;
        rlim_t limit;
    };
    const Case cases[] = {
        {"full at once", 64},
        {"full at the log", 4096}, // the journal and the questions get through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        rig.start();
        rig.registerUser(0, "anna", "secret1", "11111", {"x", "y", "z"});
        // A log longer than the limit, so that the last file to be sealed cannot be.
        for (int i = 0; i < 200; ++i)
            rig.shell.state().WarnLog.writeLine("event " + std::to_string(i) +
                                                " of a long run of the shell");
        const std::string journal = readFile(rig.at(files::Journal));
        const std::string quest = readFile(rig.at(files::Quest));
        const std::string log = readFile(rig.at(files::Warn));
        ASSERT_GT(log.size(), c.limit);
        ASSERT_LT(journal.size(), 4096u);

        std::string error;
        {
            FileSizeLimit full(c.limit);
            error = errorOf([&] { rig.close(); });
        }
        EXPECT_EQ(error, "Disk full");
        EXPECT_EQ(readFile(rig.at(files::Journal)), journal);
        EXPECT_EQ(readFile(rig.at(files::Quest)), quest);
        EXPECT_EQ(readFile(rig.at(files::Warn)), log);
        // No half-written sealed file, and none that got through before the disk ran full: the
        // run is back in its working form, so a run killed now is taken over from its plain files.
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
        ASSERT_TRUE(rig.shell.state().WarnLog.isOpen()) << "the run goes on with its log";
        rig.shell.state().WarnLog.writeLine("after the failed close");

        // Room again: the next close seals everything.
        EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        varnel::Shell next(rig.ui, rig.timer, rig.services());
        next.FormCreate();
        EXPECT_EQ(next.state().XMLDocument1.login(0), "anna");
        EXPECT_EQ(rig.warnLinesWith("event 199 of a long run"), 1);
        EXPECT_EQ(rig.warnLinesWith("after the failed close"), 1);
        EXPECT_EQ(rig.warnLinesWith(kMismatch), 0);
        EXPECT_EQ(rig.warnLinesWith(kRecovered), 0);
        next.FormClose();
    }
}

// Every save of the run puts the journal's signature beside it, so a journal changed behind the
// run's back (in place, or by a rename as `sed -i` does) is logged at the close, before it is
// sealed, and the next start finds the line; the run's own saves give none.
TEST(Shutdown, AJournalChangedBehindTheRunsBackIsLoggedBeforeItIsSealed)
{
    const auto edited = [](ShellRig& rig) {
        std::string text = readFile(rig.at(files::Journal));
        const std::string from =
            std::string("password=\"") + testing_support::kAdminPassword + "\"";
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos);
        return text.replace(at, from.size(), "password=\"Edited9\"");
    };
    struct Case {
        const char* name;
        std::function<void(ShellRig&)> change;
        int mismatches;
    };
    const Case cases[] = {
        {"edited in place",
         [&](ShellRig& rig) { testing_support::writeFile(rig.at(files::Journal), edited(rig)); },
         1},
        {"replaced by a rename",
         [&](ShellRig& rig) {
             testing_support::writeFile(rig.at("Sh/sedAbc123"), edited(rig));
             fs::rename(rig.at("Sh/sedAbc123"), rig.at(files::Journal));
         },
         1},
        {"its signature removed",
         [](ShellRig& rig) { fs::remove(rig.at(files::JournalSignature)); }, 1},
        {"saved by the run",
         [](ShellRig& rig) {
             rig.registerUser(1, "petr", "secret2", "10000", {"a", "b", "c"});
         },
         0},
        {"unchanged", [](ShellRig&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
        c.change(rig);
        ASSERT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        varnel::Shell next(rig.ui, rig.timer, rig.services());
        ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
        EXPECT_EQ(rig.warnLinesWith(kMismatch), c.mismatches);
        next.FormClose();
    }
}

// A shutdown that fails (a folder where a sealed form goes) puts the run back as it was: the
// folders hidden as before, the service folder in its working form without any sealed form this
// shutdown made, the log open; the box says so. The next close, with room again, seals the run.
TEST(Shutdown, AFailedShutdownPutsTheRunBackAsItWasAndSaysSo)
{
    for (const fs::path& blocked : {files::JournalSealed, files::QuestSealed, files::WarnSealed}) {
        SCOPED_TRACE(blocked.string());
        ShellRig rig;
        ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
        runtime::setFolderNormal(rig.at("C")); // a user with the right to C is at work
        fs::create_directory(rig.at(blocked));
        std::string where;
        try {
            rig.close();
            ADD_FAILURE() << "the close went through";
        } catch (const runtime::RuntimeError& e) {
            where = e.where();
        }
        EXPECT_NE(where.find("Работа оболочки не завершена"), std::string::npos) << where;
        for (const char* folder : {"Sh", "A", "B", "D", "E"})
            EXPECT_TRUE(runtime::isFolderHidden(rig.at(folder))) << folder;
        EXPECT_FALSE(runtime::isFolderHidden(rig.at("C")));
        auto expected = kInRunFiles;
        expected.insert(blocked.filename().string());
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), expected);
        ASSERT_EQ(errorOf([&] { rig.shell.state().WarnLog.writeLine("01.01.2027 after"); }),
                  "<no error>");

        fs::remove(rig.at(blocked));
        ASSERT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
        varnel::Shell next(rig.ui, rig.timer, rig.services());
        ASSERT_EQ(errorOf([&] { next.FormCreate(); }), "<no error>");
        EXPECT_EQ(rig.warnLinesWith("01.01.2027 after"), 1);
        EXPECT_EQ(rig.warnLinesWith(kMismatch), 0);
        next.FormClose();
    }
}
