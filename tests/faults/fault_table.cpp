// SPDX-License-Identifier: GPL-3.0-or-later
// The fault table over the command lines: tessik's encode and decode, and varnel-init's
// provisioning, --print-log, --verify and --reset-admin, each the built program in a process of its
// own. Every file such a command reads or writes gets each fault of the table in its place, and
// every run that works is killed at each of its counted file operations in turn; after a kill the
// person's files and the service folder are in a state that the next run accepts.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "FaultTable.h"
#include "PipedRun.h"
#include "ShellFolder.h"
#include "TempDir.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/FileReplacement.h"
#include "runtime/SettingsFile.h"
#include "shell/Provisioning.h"
#include "shell/ServiceFiles.h"
#include "shell/Warnings.h"

namespace {

namespace fs = std::filesystem;
using fault_table::Expect;
using fault_table::Fault;
using testing_support::kVarnelInit;
using testing_support::readFile;
using testing_support::writeFile;

const fs::path kTessik = fs::path(BIN_DIR) / "tessik";
const std::string kKey = "918273645";
const std::string kNewPassword = "NewPass-1";
const std::string kOlder = "the person's older file\n";

// A text of some chunks, so that a decode writes it in several steps.
std::string plainText()
{
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i)
        text += "Строка " + std::to_string(i) + " текста, который кодируется.\r\n";
    return text + "last line";
}

// The folders of one case: `work` is where the command works (the person's files, or the
// provisioned folder), `home` and `config` are the person's, the victim lies outside all three.
struct Folders {
    testing_support::TempDir dir;
    fs::path work = dir / "work";
    fs::path home = dir / "home";
    fs::path config = dir / "config";
    fault_table::Victim victim{dir / "victim.txt"};
    Folders()
    {
        fs::create_directories(work);
        fs::create_directories(home);
        fs::create_directories(config);
    }
};

using Rows = std::vector<std::pair<Fault, Expect>>;

// One entry point of the command lines, with the files it reads or writes.
struct Place {
    std::string name; // relative to the working folder, or "@settings" for tessik's settings file
    Rows rows;
};

// A file the entry point names and opens itself: a link may be taken or refused, a FIFO or a
// folder in its place is refused.
const Rows kNamedFileRows = {{Fault::Link, Expect::Either},
                             {Fault::Fifo, Expect::Refused},
                             {Fault::Unreadable, Expect::Refused}};
// A signature beside a file: whatever stands there may be taken, replaced or refused; the table
// checks only that no victim changes.
const Rows kAnyOutcomeRows = {{Fault::Link, Expect::Either},
                              {Fault::Fifo, Expect::Either},
                              {Fault::Unreadable, Expect::Either}};
// tessik's settings file: anything but a regular file within the bound is refused.
const Rows kSettingsRows = {{Fault::Link, Expect::Refused},
                            {Fault::Fifo, Expect::Refused},
                            {Fault::Unreadable, Expect::Refused},
                            {Fault::Oversized, Expect::Refused}};

struct EntryPoint {
    std::string name;
    fs::path program;
    std::function<void(Folders&)> setup;
    std::function<std::vector<std::string>(const Folders&)> args;
    std::string input;
    std::vector<Place> places;
    // What a refusal may leave changed besides the planted file (provisioning makes nothing).
    std::function<void(const Folders&, const std::string& place)> afterRefusal;
    // After a kill at any operation: the files are in a state the next run accepts.
    std::function<void(Folders&)> afterKill;
};

// `program` with `args` in the working folder of `f`, as the person of `f` runs it.
fault_table::Launch command(const fs::path& program, std::vector<std::string> args,
                            const Folders& f)
{
    fault_table::Launch run;
    run.program = program;
    run.args = std::move(args);
    run.folder = f.work;
    run.home = f.home;
    run.config = f.config;
    return run;
}

fault_table::Run launch(const EntryPoint& entry, const Folders& f,
                        std::optional<long> killAt = std::nullopt)
{
    fault_table::Launch run = command(entry.program, entry.args(f), f);
    run.input = entry.input;
    run.killAt = killAt;
    return fault_table::run(run);
}

// tessik's settings file in the person's configuration folder.
fs::path settingsFile(const Folders& f)
{
    return f.config / "tessik" / "settings.ini";
}

fs::path placePath(const Folders& f, const std::string& place)
{
    if (place == "@settings")
        return settingsFile(f);
    return f.work / place;
}

// An oversized file for `place`: settings one byte over their bound, a key line far over its
// own, a question file of a few megabytes.
std::string oversizedFor(const std::string& place)
{
    if (place == "@settings")
        return "[General]\nDefaultKey=" + kKey + "\n; " +
               std::string(runtime::kMaxSettingsSize, 'x') + "\n";
    if (place == "Sh/key")
        return std::string(runtime::kMaxSettingsSize, '7');
    return std::string(runtime::kMaxSettingsSize, 'x');
}

// --- tessik ----------------------------------------------------------------------------------

// The person's settings, with the key that every tessik run of the table takes from them.
void tessikText(Folders& f)
{
    writeFile(f.work / "text.txt", plainText());
    fs::create_directories(settingsFile(f).parent_path());
    writeFile(settingsFile(f), "[General]\nDefaultKey=" + kKey + "\n");
}

void tessikSealed(Folders& f)
{
    tessikText(f);
    const fault_table::Run sealed =
        fault_table::run(command(kTessik, {"encode", "--key", kKey, "text.txt", "sealed.enc"}, f));
    if (sealed.status != 0)
        throw std::runtime_error("the encode of the set-up failed: " + sealed.err);
}

// Names in the working folder that a person sees.
std::set<std::string> visibleNames(const fs::path& folder)
{
    return testing_support::folderEntries(folder, testing_support::Entries::Visible);
}

// No file of `folder` other than `allowed` holds the start of `text`; a work file of the
// replacement, owner-only, is the one exception (nextRunFinishes checks it and sees it go).
void expectTextNowhereElse(const fs::path& folder, const std::string& text,
                           const std::set<std::string>& allowed)
{
    const std::string start = text.substr(0, 64);
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        if (allowed.contains(name) || ::lstat(entry.path().c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (runtime::FileReplacement::isWorkFileName(name) && (st.st_mode & 077) == 0)
            continue;
        EXPECT_EQ(readFile(entry.path()).find(start), std::string::npos)
            << name << " holds the plain text";
    }
}

EntryPoint tessikEncode();
EntryPoint tessikDecode();

// What a killed tessik run may leave beside its output: only work files, owner-only, that the
// next run of the same command takes away (once the killed run is long gone) as it finishes.
// `finished` is the output's content once done; empty: whatever the run writes.
void nextRunFinishes(const EntryPoint& entry, const Folders& f, const std::string& output,
                     const std::string& finished)
{
    for (const auto& item : fs::directory_iterator(f.work)) {
        const std::string name = item.path().filename().string();
        if (!name.starts_with("."))
            continue;
        EXPECT_TRUE(runtime::FileReplacement::isWorkFileName(name)) << name;
        struct stat st {};
        ASSERT_EQ(::lstat(item.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << name << " is open to others";
        fs::last_write_time(item.path(),
                            fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    const fault_table::Run again = launch(entry, f);
    EXPECT_EQ(again.status, 0) << again.err;
    if (!finished.empty()) {
        EXPECT_EQ(readFile(f.work / output), finished);
    }
    for (const auto& item : fs::directory_iterator(f.work)) {
        EXPECT_FALSE(item.path().filename().string().starts_with("."))
            << item.path().filename() << " stays after the next run";
    }
}

EntryPoint tessikEncode()
{
    return {
        .name = "tessik encode",
        .program = kTessik,
        .setup = tessikText,
        .args = [](const Folders&) -> std::vector<std::string> {
            return {"encode", "--force", "text.txt", "out.enc"};
        },
        .input = "",
        .places =
            {
                {"text.txt", kNamedFileRows},
                {"out.enc", kNamedFileRows},
                {"out.enc.sig", kAnyOutcomeRows},
                {"signature.ini", kAnyOutcomeRows},
                {"@settings", kSettingsRows},
            },
        .afterRefusal =
            [](const Folders& f, const std::string& place) {
                if (place != "out.enc") {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(f.work / "out.enc")))
                        << "a refused encode wrote its output";
                }
            },
        .afterKill =
            [](Folders& f) {
                // The new output whole or none; no other file beside them.
                const std::set<std::string> names = visibleNames(f.work);
                for (const std::string& name : names) {
                    EXPECT_TRUE(name == "text.txt" || name == "out.enc" || name == "out.enc.sig" ||
                                name == "signature.ini")
                        << name;
                }
                nextRunFinishes(tessikEncode(), f, "out.enc", {});
            },
    };
}

EntryPoint tessikDecode()
{
    return {
        .name = "tessik decode",
        .program = kTessik,
        .setup = tessikSealed,
        .args = [](const Folders&) -> std::vector<std::string> {
            return {"decode", "--force", "sealed.enc", "back.txt"};
        },
        .input = "",
        .places =
            {
                {"sealed.enc", kNamedFileRows},
                {"sealed.enc.sig", kAnyOutcomeRows},
                {"signature.ini", kAnyOutcomeRows},
                {"back.txt", kNamedFileRows},
                {"@settings", kSettingsRows},
            },
        .afterRefusal =
            [](const Folders& f, const std::string& place) {
                if (place != "back.txt") {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(f.work / "back.txt")))
                        << "a refused decode wrote its output";
                }
            },
        .afterKill =
            [](Folders& f) {
                const std::string back = readFile(f.work / "back.txt");
                EXPECT_TRUE(back == kOlder || back == plainText()) << "a half-written back.txt";
                expectTextNowhereElse(f.work, plainText(), {"text.txt", "back.txt"});
                nextRunFinishes(tessikDecode(), f, "back.txt", plainText());
            },
    };
}

// --- varnel-init -----------------------------------------------------------------------------

const std::vector<std::string> kServiceFiles = {
    "Sh/JournalsZ", "Sh/JournalsS", "Sh/QuestZ", "Sh/QuestS", "Sh/WarnZ", "Sh/warnS", "Sh/key"};

void provisioned(Folders& f)
{
    testing_support::provisionFolder(f.work, varnel::defaultQuestions());
}

// Rows over every service file: what a command reads must be a regular file within its bound. A
// file in `written` is a signature that the command writes anew: a link there is replaced and
// never followed (the victim's check sees to that), and anything else that stands in its place is
// refused before anything is changed.
std::vector<Place> serviceRows(const std::set<std::string>& read,
                               const std::set<std::string>& written = {})
{
    std::vector<Place> places;
    for (const std::string& name : kServiceFiles) {
        const Expect e =
            read.contains(name) || written.contains(name) ? Expect::Refused : Expect::Either;
        const Expect link = written.contains(name) ? Expect::Either : e;
        Place place{name, {{Fault::Link, link}, {Fault::Fifo, e}, {Fault::Unreadable, e}}};
        if (name == "Sh/key")
            place.rows.push_back({Fault::Oversized, e});
        places.push_back(place);
    }
    return places;
}

const std::set<std::string> kAllServiceFiles(kServiceFiles.begin(), kServiceFiles.end());

// A folder at rest that --verify accepts.
void expectVerified(const Folders& f)
{
    const fault_table::Run verify =
        fault_table::run(command(kVarnelInit, {"--verify", f.work.string()}, f));
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

EntryPoint varnelInitProvision()
{
    return {
        .name = "varnel-init DIR",
        .program = kVarnelInit,
        .setup = [](Folders& f) { writeFile(f.work / "q.txt", "Первый вопрос?\nВторой?\n"); },
        .args = [](const Folders& f) -> std::vector<std::string> {
            return {f.work.string(), "--questions", (f.work / "q.txt").string()};
        },
        .input = "Secret-42\n",
        .places =
            {
                {"q.txt", kNamedFileRows},
                {"Sh",
                 {{Fault::Link, Expect::Refused},
                  {Fault::Fifo, Expect::Refused},
                  {Fault::Unreadable, Expect::Refused}}},
                {"B", {{Fault::Link, Expect::Refused}, {Fault::Fifo, Expect::Refused}}},
            },
        .afterRefusal =
            [](const Folders& f, const std::string& place) {
                if (place != "Sh") {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(f.work / "Sh")))
                        << "a refused provisioning left a service folder";
                }
            },
        .afterKill =
            [](Folders& f) {
                // Either the folder is whole, or the next provisioning makes it.
                if (fs::exists(f.work / "Sh" / "JournalsZ") && fs::exists(f.work / "Sh" / "key")) {
                    const fault_table::Run verify =
                        fault_table::run(command(kVarnelInit, {"--verify", f.work.string()}, f));
                    if (verify.status == 0)
                        return;
                }
                const fault_table::Run again = launch(varnelInitProvision(), f);
                EXPECT_EQ(again.status, 0) << again.out << again.err;
                expectVerified(f);
            },
    };
}

EntryPoint varnelInitCommand(const std::string& command, const std::set<std::string>& read,
                             const std::set<std::string>& written = {},
                             const std::string& input = {})
{
    EntryPoint entry{
        .name = "varnel-init " + command,
        .program = kVarnelInit,
        .setup = provisioned,
        .args = [command](const Folders& f) -> std::vector<std::string> {
            return {command, f.work.string()};
        },
        .input = input,
        .places = serviceRows(read, written),
        .afterRefusal = [](const Folders&, const std::string&) {},
        .afterKill = [](Folders& f) { expectVerified(f); },
    };
    if (command == "--reset-admin") {
        entry.afterKill = [](Folders& f) {
            expectVerified(f);
            // The log says the password was replaced only once the new journal holds it (a kill
            // between the two leaves the new journal without its line, never the line alone).
            const fs::path plain = f.dir / "log.txt";
            cipher::unsealTrimmed(testing_support::folderKey(), 0, f.work / "Sh" / "WarnZ", plain);
            const bool logged =
                readFile(plain).find(varnel::warningText(varnel::Warning::AdminReset)) !=
                std::string::npos;
            const bool replaced = testing_support::sealedJournalText(f.work).find(
                                      "\"" + kNewPassword + "\"") != std::string::npos;
            EXPECT_TRUE(!logged || replaced) << "the log tells of a password the journal lacks";
        };
    }
    return entry;
}

std::vector<EntryPoint> entryPoints()
{
    return {
        tessikEncode(),
        tessikDecode(),
        varnelInitProvision(),
        varnelInitCommand("--print-log", {"Sh/WarnZ", "Sh/warnS", "Sh/key"}),
        varnelInitCommand("--verify", kAllServiceFiles),
        // The reset reads the journal, the log and the key, and writes both signatures anew; the
        // questions stay as they are.
        varnelInitCommand("--reset-admin", {"Sh/JournalsZ", "Sh/WarnZ", "Sh/key"},
                          {"Sh/JournalsS", "Sh/warnS"}, kNewPassword + "\n"),
    };
}

std::string caseName(const EntryPoint& entry, const std::string& place, Fault fault)
{
    return entry.name + ", " + place + ": " + fault_table::faultName(fault);
}

} // namespace

TEST(FaultTable, EveryCommandWorksWithoutAFault)
{
    for (const EntryPoint& entry : entryPoints()) {
        SCOPED_TRACE(entry.name);
        Folders f;
        entry.setup(f);
        const fault_table::Run run = launch(entry, f);
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

TEST(FaultTable, EveryFileOfEveryCommandUnderEveryFault)
{
    int rows = 0;
    for (const EntryPoint& entry : entryPoints()) {
        for (const Place& place : entry.places) {
            for (const auto& [fault, expect] : place.rows) {
                SCOPED_TRACE(caseName(entry, place.name, fault));
                Folders f;
                entry.setup(f);
                const fs::path target = placePath(f, place.name);
                fault_table::plant(fault, target, f.victim, oversizedFor(place.name));
                const auto before = fault_table::snapshot(f.work);
                const fault_table::Run run = launch(entry, f);
                ++rows;
                EXPECT_FALSE(run.hung) << "the command waited on the fault";
                EXPECT_EQ(f.victim.changes(), "");
                EXPECT_TRUE(run.status == 0 || run.status == 1)
                    << "status " << run.status << ": " << run.err;
                if (expect == Expect::Refused) {
                    EXPECT_EQ(run.status, 1) << run.out << run.err;
                    EXPECT_NE(run.err, "") << "a refusal without a message";
                }
                if (expect == Expect::Done) {
                    EXPECT_EQ(run.status, 0) << run.err;
                }
                if (run.status != 0) {
                    entry.afterRefusal(f, place.name);
                    if (entry.program == kVarnelInit && entry.name != "varnel-init DIR") {
                        EXPECT_EQ(fault_table::snapshot(f.work), before)
                            << "a refused command changed the service folder";
                    }
                }
            }
        }
    }
    std::printf("[ figures ] the command lines: %d fault rows\n", rows);
}

namespace {

// Kills each run of `entries` that works at each of its counted file operations in turn.
void killAtEveryOperation(const std::vector<EntryPoint>& entries)
{
    int kills = 0;
    for (const EntryPoint& entry : entries) {
        SCOPED_TRACE(entry.name);
        const auto prepare = [&](Folders& f) {
            entry.setup(f);
            if (entry.name == "tessik decode")
                writeFile(f.work / "back.txt", kOlder);
        };
        Folders counting;
        prepare(counting);
        const fault_table::Run whole = launch(entry, counting, 0);
        ASSERT_EQ(whole.status, 0) << whole.err;
        ASSERT_GT(whole.operations, 0) << "the kill switch counted nothing";
        for (long k = 1; k <= whole.operations; ++k) {
            SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                         std::to_string(whole.operations));
            Folders f;
            prepare(f);
            const fault_table::Run run = launch(entry, f, k);
            ASSERT_TRUE(fault_table::killed(run)) << run.status << ": " << run.err;
            ++kills;
            entry.afterKill(f);
            if (testing::Test::HasFailure())
                return;
        }
    }
    std::printf("[ figures ] %d kill points\n", kills);
}

} // namespace

TEST(FaultTable, EveryCommandKilledAtEachFileOperationLeavesWhatTheNextRunAccepts)
{
    killAtEveryOperation(entryPoints());
}
