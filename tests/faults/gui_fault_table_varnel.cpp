// SPDX-License-Identifier: GPL-3.0-or-later
// The fault table over the shell's window: its start-up on a folder and its shutdown through the
// real widgets, each service file, the person's .hidden and the settings file under each fault
// of the table; and a start with its close killed at each counted file operation, in a child
// process, after which the next window starts and seals as ever.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FaultTable.h"
#include "KillSwitch.h"
#include "ShellRig.h"
#include "ShellWindowRig.h"
#include "TempDir.h"
#include "runtime/SettingsFile.h"
#include "shell/ServiceFiles.h"
#include "shell/window/ShellSettings.h"

namespace {

namespace fs = std::filesystem;
using fault_table::Expect;
using fault_table::Fault;
using testing_support::readFile;
using testing_support::WindowRig;
using testing_support::writeFile;

struct Place {
    std::string name; // relative to the working folder
    std::vector<std::pair<Fault, Expect>> rows;
};

std::vector<Place> servicePlaces()
{
    std::vector<Place> places;
    // What start-up unseals must be a regular file; the journal's signature that cannot be read
    // is a mismatch, logged, and the run goes on.
    for (const char* name : {"Sh/JournalsZ", "Sh/QuestZ", "Sh/WarnZ", "Sh/key"}) {
        Place place{name,
                    {{Fault::Link, Expect::Refused},
                     {Fault::Fifo, Expect::Refused},
                     {Fault::Unreadable, Expect::Refused}}};
        if (std::string(name) == "Sh/key")
            place.rows.push_back({Fault::Oversized, Expect::Refused});
        places.push_back(place);
    }
    for (const char* name : {"Sh/JournalsS", "Sh/QuestS", "Sh/warnS"})
        places.push_back({name,
                          {{Fault::Link, Expect::Either},
                           {Fault::Fifo, Expect::Either},
                           {Fault::Unreadable, Expect::Either}}});
    return places;
}

// Closes the window of `rig` through its exit button, within a bound, and destroys it.
void closeWindow(WindowRig& rig)
{
    const fault_table::Deadline bound;
    if (rig.form->isVisible())
        QTest::mouseClick(rig.form->Button_exit, Qt::LeftButton);
    rig.form.reset();
}

} // namespace

namespace {

// Starts the window on the folder with `fault` at `place`, closes it, and checks the row.
void serviceRow(const std::string& place, Fault fault, Expect expect)
{
    SCOPED_TRACE(place + ": " + fault_table::faultName(fault));
    WindowRig rig(true, false);
    const fault_table::Victim victim(rig.dir / ".." /
                                     (rig.dir.path().filename().string() + "-victim.txt"));
    fault_table::plant(fault, rig.dir / place, victim, std::string(1024 * 1024, '7'));
    const auto before = fault_table::snapshot(rig.dir / "Sh");
    {
        const fault_table::Deadline bound;
        rig.create();
        rig.show();
    }
    EXPECT_EQ(victim.changes(), "");
    if (expect == Expect::Refused) {
        EXPECT_FALSE(rig.messages.errors.empty()) << "no error box";
    }
    closeWindow(rig);
    EXPECT_EQ(victim.changes(), "");
    if (expect == Expect::Refused) {
        EXPECT_EQ(fault_table::changedEntries(before, fault_table::snapshot(rig.dir / "Sh")), "")
            << "a refused start-up changed the service folder";
    }
    fs::remove(victim.path());
}

} // namespace

TEST(ShellWindowFaultTable, EveryServiceFileUnderEveryFaultAtStartUpAndShutdown)
{
    int rows = 0;
    for (const Place& place : servicePlaces()) {
        for (const auto& [fault, expect] : place.rows) {
            serviceRow(place.name, fault, expect);
            ++rows;
        }
    }
    std::printf("[ figures ] the shell's window: %d fault rows\n", rows);
}

TEST(ShellWindowFaultTable, ThePersonsHiddenListUnderEveryFault)
{
    for (const Fault fault : {Fault::Link, Fault::Fifo, Fault::Unreadable}) {
        SCOPED_TRACE(fault_table::faultName(fault));
        WindowRig rig(true, false);
        const fault_table::Victim victim(rig.dir / ".." /
                                         (rig.dir.path().filename().string() + "-victim.txt"));
        fault_table::plant(fault, rig.dir / ".hidden", victim);
        {
            const fault_table::Deadline bound;
            rig.create();
            rig.show();
        }
        closeWindow(rig);
        EXPECT_EQ(victim.changes(), "");
        fs::remove(victim.path());
    }
}

TEST(ShellWindowFaultTable, AHiddenListOfAnySizeKeepsThePersonsLinesThroughStartAndClose)
{
    WindowRig rig(true, false);
    std::string list = "myprivate\nnotes\n";
    for (int i = 0; list.size() < 1'100'000; ++i)
        list += "person-" + std::to_string(i) + "\n";
    writeFile(rig.dir / ".hidden", list);
    {
        const fault_table::Deadline bound;
        rig.create();
        rig.show();
    }
    EXPECT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
    closeWindow(rig);
    const std::string after = readFile(rig.dir / ".hidden");
    for (const char* line : {"myprivate\n", "notes\n", "person-0\n", "person-40000\n"})
        EXPECT_NE(after.find(line), std::string::npos) << line;
    EXPECT_GE(after.size(), list.size());
}

TEST(ShellWindowFaultTable, TheSettingsFileUnderEveryFaultIsAnErrorThatNamesIt)
{
    for (const Fault fault : {Fault::Link, Fault::Fifo, Fault::Unreadable, Fault::Oversized}) {
        SCOPED_TRACE(fault_table::faultName(fault));
        testing_support::TempDir dir;
        const fault_table::Victim victim(dir / "victim.txt");
        const fs::path settings = dir / "config" / "varnel" / "settings.ini";
        fault_table::plant(fault, settings, victim,
                           "[General]\nSecretAngle=0.5\n; " +
                               std::string(runtime::kMaxSettingsSize, 'x') + "\n");
        varnel::ShellSettings read;
        {
            const fault_table::Deadline bound;
            read = varnel::readShellSettings(settings);
        }
        EXPECT_NE(read.problem.find("settings.ini"), std::string::npos) << read.problem;
        EXPECT_EQ(victim.changes(), "");
    }
}

TEST(ShellWindowFaultTable, AStartAndCloseKilledAtEachFileOperationLeaveAFolderTheNextRunSeals)
{
    const auto startAndClose = [](WindowRig& rig) {
        rig.create();
        rig.form->show(); // no wait for the keyboard: a forked child gets no activation
        if (!rig.messages.errors.empty())
            throw std::runtime_error("start-up: " + rig.messages.errors.front());
        QTest::mouseClick(rig.form->Button_exit, Qt::LeftButton);
        if (!rig.messages.errors.empty())
            throw std::runtime_error("shutdown: " + rig.messages.errors.front());
    };
    WindowRig reference(true, false);
    const auto whole = kill_switch::runChild(0, false, [&](const std::function<void(char)>& mark) {
        startAndClose(reference);
        mark('F');
    });
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(whole.steps, "F");
    ASSERT_GT(whole.operations, 0);
    int kills = 0;
    for (long k = 1; k <= whole.operations; ++k) {
        SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                     std::to_string(whole.operations));
        WindowRig rig(true, false);
        const auto killed = kill_switch::runChild(
            k, false, [&](const std::function<void(char)>&) { startAndClose(rig); });
        ASSERT_TRUE(killed.killed) << killed.error;
        ++kills;
        // The next window starts on what the killed one left, and its close seals the folder.
        {
            const fault_table::Deadline bound;
            startAndClose(rig);
        }
        rig.form.reset();
        EXPECT_EQ(testing_support::folderEntries(rig.dir / "Sh"), testing_support::kAtRestFiles);
        if (HasFailure())
            return;
    }
    std::printf("[ figures ] the shell's window: %d kill points\n", kills);
}
