// SPDX-License-Identifier: GPL-3.0-or-later
// The encryptor's output under faults. An encode or decode that does not finish (killed before
// any of its file operations, cancelled, refused) leaves the person's file of the chosen name as
// it was, and "signature.ini" too; one that finishes replaces both whole. The work goes through
// hidden files beside its targets, and only those may be left by a killed process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "InMemory.h"
#include "KillSwitch.h"
#include "LeftWork.h"
#include "TempDir.h"
#include "encryptor/Encryptor.h"
#include "runtime/FileReplacement.h"
#include "runtime/Messages.h"
#include "runtime/ScopeGuard.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

const std::string kOldOutput = "the person's older file of that name\r\n";
const std::string kOldSignature = "OLDSIGN!";

enum class Work { Encode, Decode };

class TessikOutput : public testing::Test {
protected:
    TessikOutput()
    {
        fs::create_directories(in);
        fs::create_directories(out);
        // Lines of text, about a megabyte: many chunks, and a last one with filler.
        std::string text;
        for (int i = 0; text.size() < 1'000'000; ++i)
            text += "Строка номер " + std::to_string(i) + " текста, который кодируется.\r\n";
        text += "last line";
        writeFile(in / "text.txt", text);
        plain = text;
    }

    void run(Work work, const fs::path& from, const fs::path& to)
    {
        ui.openDialog.answers = {from};
        ui.saveDialog.answers = {to};
        // As the window runs its handlers: an error ends up in the error box.
        runtime::guarded(messages, [&] {
            if (work == Work::Encode)
                encryptor.encode();
            else
                encryptor.decode();
        });
    }

    // Names in the output folder that a person sees (not hidden).
    std::set<std::string> visibleNames() const
    {
        return testing_support::folderEntries(out, testing_support::Entries::Visible);
    }
    std::set<std::string> hiddenNames() const
    {
        return testing_support::folderEntries(out, testing_support::Entries::Hidden);
    }

    testing_support::TempDir dir;
    fs::path in = dir / "in";
    fs::path out = dir / "out";
    std::string plain;
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor encryptor{ui, fakes.services(messages)};
};

// What a finished encode writes: the sealed text and its signature.
struct Sealed {
    std::string text;
    std::string signature;
};

TEST_F(TessikOutput, KilledAtAnyFileOperationLeavesTheOldFilesOrTheNewOnesWhole)
{
    // The results of the same work run to its end, as references.
    const fs::path reference = dir / "reference";
    fs::create_directories(reference);
    run(Work::Encode, in / "text.txt", reference / "sealed.txt");
    const Sealed sealed{readFile(reference / "sealed.txt"), readFile(reference / "signature.ini")};
    ASSERT_EQ(sealed.signature.size(), 8u);
    ASSERT_EQ(sealed.text.size() % 8, 0u);
    ASSERT_GT(sealed.text.size(), plain.size());

    struct Case {
        Work work;
        fs::path from;
        const char* target;
        std::string finished; // the target's content once the work has finished
    };
    const Case cases[] = {
        {Work::Encode, in / "text.txt", "sealed.txt", sealed.text},
        {Work::Decode, reference / "sealed.txt", "plain.txt", plain},
    };
    int tried = 0;
    int leftWorkFiles = 0;
    for (const Case& c : cases) {
        const bool encoding = c.work == Work::Encode;
        SCOPED_TRACE(encoding ? "encode" : "decode");
        const auto work = [&](const auto& mark) {
            run(c.work, c.from, out / c.target);
            if (!messages.errors.empty() || !messages.messages.empty())
                throw std::runtime_error("the work reported a failure");
            mark('F');
        };
        // Decoding trims by the filler count of this run's last encode, which the child inherits.
        const auto whole = kill_switch::runChild(0, false, work);
        ASSERT_EQ(whole.error, "");
        ASSERT_EQ(whole.steps, "F");
        ASSERT_EQ(readFile(out / c.target), c.finished);

        for (long k = 1; k <= whole.operations; ++k) {
            SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                         std::to_string(whole.operations));
            for (const auto& entry : fs::directory_iterator(out))
                fs::remove_all(entry.path());
            writeFile(out / c.target, kOldOutput);
            writeFile(out / "signature.ini", kOldSignature);
            const std::string own = std::string(c.target) + ".sig";
            writeFile(out / own, kOldSignature);

            const auto killed = kill_switch::runChild(k, false, work);
            ASSERT_TRUE(killed.killed) << killed.error;
            ++tried;
            EXPECT_EQ(visibleNames(), (std::set<std::string>{c.target, own, "signature.ini"}));
            const std::string output = readFile(out / c.target);
            const std::string signature = readFile(out / "signature.ini");
            const std::string ownSignature = readFile(out / own);
            EXPECT_TRUE(ownSignature == kOldSignature ||
                        (encoding && ownSignature == sealed.signature))
                << "a half-written signature of the file's own";
            if (encoding && output == c.finished) {
                EXPECT_EQ(ownSignature, sealed.signature)
                    << "the own signature goes in before the output";
            }
            EXPECT_TRUE(output == kOldOutput || output == c.finished)
                << "a half-written " << c.target;
            EXPECT_TRUE(signature == kOldSignature || (encoding && signature == sealed.signature))
                << "a half-written signature";
            if (encoding && output == c.finished) {
                EXPECT_EQ(signature, sealed.signature) << "the signature goes in before the output";
            }
            for (const std::string& name : hiddenNames()) {
                EXPECT_TRUE(runtime::FileReplacement::isWorkFileName(name)) << name;
                ++leftWorkFiles;
                // As if the killed run were long gone.
                fs::last_write_time(out / name,
                                    fs::file_time_type::clock::now() - std::chrono::minutes(2));
            }

            // The next run of the same work finishes and takes away what the killed one left.
            run(c.work, c.from, out / c.target);
            EXPECT_TRUE(messages.errors.empty());
            EXPECT_EQ(readFile(out / c.target), c.finished);
            EXPECT_TRUE(hiddenNames().empty());
            if (HasFailure())
                return;
        }
    }
    std::printf("[ figures ] tessik: %d kill points, none lost a file; %d hidden work files left, "
                "all taken "
                "away by the next run\n",
                tried, leftWorkFiles);
}

TEST_F(TessikOutput, WorkThatDoesNotFinishLeavesTheOlderFilesAlone)
{
    // Large enough for the progress display, whose Cancel stops the work between two chunks.
    writeFile(in / "large.txt", std::string(tessik::kProgressThreshold + 100, 'x'));
    run(Work::Encode, in / "large.txt", dir / "large.sealed");
    ASSERT_TRUE(messages.errors.empty());

    for (const Work work : {Work::Encode, Work::Decode}) {
        SCOPED_TRACE(work == Work::Encode ? "encode" : "decode");
        writeFile(out / "result.txt", kOldOutput);
        writeFile(out / "signature.ini", kOldSignature);
        ui.progress.cancelAfter = 3;
        run(work, work == Work::Encode ? in / "large.txt" : dir / "large.sealed",
            out / "result.txt");
        EXPECT_EQ(readFile(out / "result.txt"), kOldOutput);
        EXPECT_EQ(readFile(out / "signature.ini"), kOldSignature);
        EXPECT_TRUE(hiddenNames().empty());
        EXPECT_TRUE(messages.errors.empty());
    }
}

TEST_F(TessikOutput, OnlyWorkFilesThatNoRunHoldsAreTakenAway)
{
    using testing_support::LeftWork;
    // Work files as runs leave them: one killed long ago, one that another run works on, one
    // just left by a run killed a moment ago (which a run sharing the folder may not tell from
    // one about to be locked).
    const LeftWork abandoned(out / "result.txt", LeftWork::Run::Killed);
    const LeftWork living(out / "other.txt", LeftWork::Run::Living);
    const LeftWork fresh(out / "result.txt", LeftWork::Run::Killed);
    for (const LeftWork* work : {&abandoned, &living, &fresh}) {
        ASSERT_FALSE(work->path().empty());
        writeFile(work->path(), "left");
    }
    for (const LeftWork* work : {&abandoned, &living})
        fs::last_write_time(work->path(),
                            fs::file_time_type::clock::now() - std::chrono::minutes(2));
    // The person's own files, however much their names look like work files, at any age.
    const std::string persons[] = {
        ".~replacing-mydata",
        ".~replacing-Ab12Cd",
        ".notes.tessik-backup",
        ".tessik-Ab12Cd",
        ".tessik-Ab12Cd.trim-Zz99Yy",
        ".result.txt.tessik-Ef34Gh",
        ".result.txt.bak",
        "tessik-Ab12Cd",
        ".hidden.backup",
        "time.report",
        "key.new",
        "Quest.txt.new",
    };
    std::set<std::string> kept{living.name(), fresh.name()};
    for (const std::string& name : persons) {
        writeFile(out / name, "the person's file");
        fs::last_write_time(out / name, fs::file_time_type::clock::now() - std::chrono::hours(2));
        if (name.starts_with("."))
            kept.insert(name);
    }
    run(Work::Encode, in / "text.txt", out / "result.txt");
    ASSERT_TRUE(messages.errors.empty());
    EXPECT_EQ(hiddenNames(), kept);
    for (const std::string& name : persons)
        EXPECT_EQ(readFile(out / name), "the person's file") << name;
}

TEST_F(TessikOutput, AnOutputThatCannotBeReplacedIsRefusedBeforeAnyWork)
{
    writeFile(out / "result.txt", kOldOutput);
    fs::permissions(out / "result.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(out / "folder.txt");
    // Root may write any file: the refusal is seen by a process that has given up root.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(out, fs::perms::all);
    const auto refusals = [&](const auto& mark) {
        if (::geteuid() == 0 &&
            (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            throw std::runtime_error("cannot give up root");
        run(Work::Encode, in / "text.txt", out / "result.txt");
        run(Work::Encode, in / "text.txt", out / "folder.txt");
        if (messages.errors ==
            std::vector<std::string>{"File access denied.", "File access denied."})
            mark('R');
    };
    const auto child = kill_switch::runChild(0, false, refusals);
    ASSERT_EQ(child.error, "");
    EXPECT_EQ(child.steps, "R") << "both refused with the error box's text";
    EXPECT_EQ(readFile(out / "result.txt"), kOldOutput);
    EXPECT_TRUE(fs::is_directory(out / "folder.txt"));
    EXPECT_EQ(visibleNames(), (std::set<std::string>{"result.txt", "folder.txt"}))
        << "no signature written";
    EXPECT_TRUE(hiddenNames().empty());
}

// An output whose name is a link never takes its mode from what the link points at: a link to a
// regular file is replaced by a new file private to its owner (the linked file stays as it was),
// and a link to a device is refused before any work, so no decoded text ever lands in a file that
// others may read.
TEST_F(TessikOutput, AnOutputThatIsALinkNeverLendsItsTargetsMode)
{
    run(Work::Encode, in / "text.txt", dir / "sealed.bin");
    ASSERT_TRUE(messages.errors.empty());
    writeFile(dir / "shared.txt", kOldOutput);
    fs::permissions(dir / "shared.txt", fs::perms::all);
    const struct {
        const char* name;
        fs::path linkTo;
        bool refused;
    } cases[] = {
        {"a link to a regular file of mode 0777", dir / "shared.txt", false},
        {"a link to /dev/null", "/dev/null", true},
        {"a link to /dev/zero", "/dev/zero", true},
    };
    for (const auto& c : cases) {
        for (const Work work : {Work::Encode, Work::Decode}) {
            SCOPED_TRACE(std::string(c.name) + (work == Work::Encode ? ", encode" : ", decode"));
            for (const auto& entry : fs::directory_iterator(out))
                fs::remove_all(entry.path());
            messages.errors.clear();
            messages.messages.clear();
            fs::create_symlink(c.linkTo, out / "result.txt");
            run(work, work == Work::Encode ? in / "text.txt" : dir / "sealed.bin",
                out / "result.txt");
            EXPECT_EQ(readFile(dir / "shared.txt"), kOldOutput);
            EXPECT_EQ(fs::status(dir / "shared.txt").permissions(), fs::perms::all);
            EXPECT_TRUE(hiddenNames().empty());
            if (c.refused) {
                // Refused before any work, with the reason in a box of its own.
                EXPECT_TRUE(messages.errors.empty());
                EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::kLinkOutputRefusal});
                EXPECT_TRUE(fs::is_symlink(out / "result.txt")) << "left as it was";
                EXPECT_EQ(visibleNames(), std::set<std::string>{"result.txt"})
                    << "no signature written";
            } else {
                ASSERT_TRUE(messages.errors.empty()) << messages.errors.front();
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "result.txt")));
                EXPECT_EQ(fs::status(out / "result.txt").permissions(),
                          fs::perms::owner_read | fs::perms::owner_write);
                EXPECT_EQ(readFile(out / "result.txt"),
                          work == Work::Encode ? readFile(dir / "sealed.bin") : plain);
            }
        }
    }
}

TEST_F(TessikOutput, AReplacedOutputKeepsItsPermissionsInBothDirections)
{
    run(Work::Encode, in / "text.txt", dir / "sealed.bin");
    ASSERT_TRUE(messages.errors.empty());
    using P = fs::perms;
    const struct {
        Work work;
        fs::path from;
        P mode;
    } cases[] = {
        {Work::Encode, in / "text.txt", P::owner_read | P::owner_write | P::group_read},
        {Work::Decode, dir / "sealed.bin", P::owner_read | P::owner_write | P::group_read},
        {Work::Encode, in / "text.txt", P::owner_all | P::group_read | P::others_read},
        {Work::Decode, dir / "sealed.bin", P::owner_all | P::group_read | P::others_read},
        {Work::Decode, dir / "sealed.bin", P::owner_write},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.work == Work::Encode ? "encode, mode " : "decode, mode ") +
                     std::to_string(static_cast<int>(c.mode)));
        writeFile(out / "result.txt", kOldOutput);
        writeFile(out / "signature.ini", kOldSignature);
        fs::permissions(out / "result.txt", c.mode);
        fs::permissions(out / "signature.ini", c.mode | P::owner_read);
        run(c.work, c.from, out / "result.txt");
        ASSERT_TRUE(messages.errors.empty()) << messages.errors.front();
        EXPECT_EQ(fs::status(out / "result.txt").permissions(), c.mode);
        fs::permissions(out / "result.txt", P::owner_read, fs::perm_options::add);
        EXPECT_EQ(readFile(out / "result.txt"),
                  c.work == Work::Encode ? readFile(dir / "sealed.bin") : plain);
        EXPECT_EQ(fs::status(out / "signature.ini").permissions(), c.mode | P::owner_read);
        EXPECT_TRUE(hiddenNames().empty());
    }
    // A new file is the owner's alone, both ways.
    run(Work::Encode, in / "text.txt", out / "new.txt");
    run(Work::Decode, dir / "sealed.bin", out / "new-plain.txt");
    for (const char* name : {"new.txt", "new-plain.txt"})
        EXPECT_EQ(fs::status(out / name).permissions(), P::owner_read | P::owner_write) << name;
}

TEST_F(TessikOutput, AnInputThatIsNotARegularFileIsRefusedAtOnce)
{
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    // A watchdog, not a wait: an open or a read that blocked would end the test here.
    ::alarm(60);
    for (const fs::path& input : {fifo, fs::path("/dev/zero"), dir / "folder"}) {
        for (const Work work : {Work::Encode, Work::Decode}) {
            SCOPED_TRACE(input.string() + (work == Work::Encode ? ", encode" : ", decode"));
            messages.messages.clear();
            run(work, input, out / "result.txt");
            EXPECT_TRUE(messages.errors.empty());
            EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::kNotRegularFileRefusal});
            EXPECT_EQ(ui.saveDialog.answers.size(), 1u)
                << "refused before the output was asked for";
            EXPECT_TRUE(fs::is_empty(out));
        }
    }
    ::alarm(0);
    // A link to a regular file is a regular file.
    fs::create_symlink(in / "text.txt", dir / "link.txt");
    run(Work::Encode, dir / "link.txt", out / "result.txt");
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_TRUE(fs::exists(out / "result.txt"));
}

TEST_F(TessikOutput, EncodingTheSignatureFileOfTheOutputsFolderIsRefused)
{
    const std::string signatureText = "a text that happens to be called signature.ini\r\n";
    fs::create_symlink(out / "signature.ini", in / "linked.txt");
    const fs::path inputs[] = {out / "signature.ini", in / "linked.txt",
                               out / "." / "signature.ini"};
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        writeFile(out / "signature.ini", signatureText);
        messages.messages.clear();
        run(Work::Encode, input, out / "sealed.txt");
        EXPECT_TRUE(messages.errors.empty());
        EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::kSignatureOverInputRefusal});
        EXPECT_EQ(readFile(out / "signature.ini"), signatureText);
        EXPECT_EQ(visibleNames(), std::set<std::string>{"signature.ini"});
        EXPECT_TRUE(hiddenNames().empty());
    }
    // Into another folder it is an ordinary text; decoding it is never refused for its name.
    run(Work::Encode, out / "signature.ini", dir / "sealed.txt");
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_TRUE(fs::exists(dir / "signature.ini"));
    EXPECT_EQ(readFile(out / "signature.ini"), signatureText);
}

TEST_F(TessikOutput, TheLongestNameTheFileSystemTakesWorksBothWays)
{
    const long longest = ::pathconf(out.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    const auto sized = [](const std::string& unit, long bytes) {
        std::string name;
        while (static_cast<long>(name.size() + unit.size()) <= bytes - 4)
            name += unit;
        name += std::string(static_cast<std::size_t>(bytes - 4) - name.size(), 'x');
        return name + ".txt";
    };
    const std::string names[] = {sized("a", longest), sized("я", longest),
                                 sized("Ключ ", longest - 1)};
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
        fs::copy_file(in / "text.txt", out / name);
        const std::string sealedName = "s" + name.substr(1);
        run(Work::Encode, out / name, out / sealedName);
        ASSERT_TRUE(messages.errors.empty()) << messages.errors.front();
        fs::remove(out / name);
        run(Work::Decode, out / sealedName, out / name);
        ASSERT_TRUE(messages.errors.empty()) << messages.errors.front();
        EXPECT_EQ(readFile(out / name), plain);
        // The sealed file's own signature where its name leaves room for one.
        std::set<std::string> written{name, sealedName, "signature.ini"};
        if (sealedName.size() + 4 <= static_cast<std::size_t>(longest))
            written.insert(sealedName + ".sig");
        EXPECT_EQ(visibleNames(), written);
        EXPECT_TRUE(hiddenNames().empty());
    }
    // One byte more is the file system's refusal, and leaves nothing behind.
    for (const auto& entry : fs::directory_iterator(out))
        fs::remove_all(entry.path());
    run(Work::Encode, in / "text.txt", out / sized("a", longest + 1));
    EXPECT_EQ(messages.errors, std::vector<std::string>{"I/O error 36."});
    EXPECT_TRUE(fs::is_empty(out));
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A decode killed at any file operation leaves the text under no name but the output's: the work
// file has none until its commit, which links it straight under a new output's name, and under a
// fresh one only for the two calls from its link to the rename over an older output. Where the
// work file must bear a name (a file system without unnamed files), it is the owner's alone from
// its first moment. Whatever is left, the next run into the folder takes away.
TEST_F(TessikOutput, AKilledDecodeLeavesItsTextUnderNoOtherName)
{
    // A small text: few operations to kill at.
    writeFile(in / "short.txt", "Секретный текст, три строки.\r\nВторая\r\nТретья");
    run(Work::Encode, in / "short.txt", dir / "short.sealed");
    ASSERT_TRUE(messages.errors.empty());
    const std::string text = readFile(in / "short.txt");
    const auto decode = [&](const auto& mark) {
        run(Work::Decode, dir / "short.sealed", out / "plain.txt");
        if (!messages.errors.empty())
            throw std::runtime_error(messages.errors.front());
        mark('F');
    };
    const struct {
        const char* name;
        bool older;       // an older output stands under the name
        bool named;       // work files as on a file system without unnamed files
        int mostTextLeft; // kill points at which the text may be left under another name
    } cases[] = {
        {"a new output", false, false, 0},
        {"over an older output", true, false, 1},
        {"a new output, named work files", false, true, 1000},
        {"over an older output, named work files", true, true, 1000},
    };
    // The next run into the folder writes other names, in either direction.
    const struct {
        Work work;
        fs::path from;
        const char* to;
    } nextRuns[] = {
        // The same text, so that every decode trims by the same filler count.
        {Work::Encode, in / "short.txt", "other.sealed"},
        {Work::Decode, dir / "short.sealed", "another.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::FileReplacement::useNamedWorkFiles(c.named);
        const runtime::OnExit unnamedAgain(
            [] { runtime::FileReplacement::useNamedWorkFiles(false); });
        const auto prepare = [&] {
            for (const auto& entry : fs::directory_iterator(out))
                fs::remove_all(entry.path());
            if (c.older)
                writeFile(out / "plain.txt", kOldOutput);
        };
        prepare();
        const auto whole = kill_switch::runChild(0, false, decode);
        ASSERT_EQ(whole.error, "");
        ASSERT_EQ(readFile(out / "plain.txt"), text);
        int textLeft = 0;
        for (long k = 1; k <= whole.operations; ++k) {
            for (const auto& next : nextRuns) {
                SCOPED_TRACE("killed before operation " + std::to_string(k) + ", then " + next.to);
                prepare();
                const auto killed = kill_switch::runChild(k, false, decode);
                ASSERT_TRUE(killed.killed) << killed.error;
                if (c.older) {
                    const std::string output = readFile(out / "plain.txt");
                    EXPECT_TRUE(output == kOldOutput || output == text) << output;
                } else if (fs::exists(out / "plain.txt")) {
                    EXPECT_EQ(readFile(out / "plain.txt"), text);
                }
                bool left = false;
                for (const std::string& name : hiddenNames()) {
                    EXPECT_TRUE(runtime::FileReplacement::isWorkFileName(name)) << name;
                    EXPECT_EQ(modeOf(out / name) & 077, 0u) << name << " may be read by others";
                    left = left || readFile(out / name) == text;
                    // As if the killed run were long gone.
                    fs::last_write_time(out / name,
                                        fs::file_time_type::clock::now() - std::chrono::minutes(2));
                }
                textLeft += left && next.work == Work::Encode ? 1 : 0;
                run(next.work, next.from, out / next.to);
                ASSERT_TRUE(messages.errors.empty()) << messages.errors.front();
                EXPECT_TRUE(hiddenNames().empty());
            }
        }
        EXPECT_LE(textLeft, c.mostTextLeft);
        std::printf("[ figures ] %s: %d of %ld kill points leave the text under another name\n",
                    c.name, textLeft, whole.operations);
    }
}

// A large decode killed in the middle of its work, in the child at the report past half of the
// text, as a person's kill -KILL would: the folder holds the older output or nothing, and no other
// entry.
TEST_F(TessikOutput, ALargeDecodeKilledMidwayLeavesNothingBehind)
{
    std::string text;
    while (text.size() < 3 * tessik::kProgressThreshold)
        text += "Строка раскодированного текста, которую никто не должен прочесть.\r\n";
    writeFile(in / "large.txt", text);
    run(Work::Encode, in / "large.txt", dir / "large.sealed");
    ASSERT_TRUE(messages.errors.empty());
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older output" : "a new output");
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
        if (older)
            writeFile(out / "plain.txt", kOldOutput);
        const auto killed = kill_switch::runChild(0, false, [&](const auto& mark) {
            ui.progress.onReport = [&](int) {
                if (ui.progress.lastDone * 2 > ui.progress.startTotal)
                    kill_switch::die();
            };
            run(Work::Decode, dir / "large.sealed", out / "plain.txt");
            mark('F');
        });
        ASSERT_TRUE(killed.killed) << killed.error << killed.steps;
        if (older) {
            EXPECT_EQ(visibleNames(), std::set<std::string>{"plain.txt"});
            EXPECT_EQ(readFile(out / "plain.txt"), kOldOutput);
        } else {
            EXPECT_TRUE(visibleNames().empty());
        }
        EXPECT_TRUE(hiddenNames().empty());
    }
}

// Another process of the same account swaps names in the output's folder while a decode runs: the
// work file's name, where it has one, becomes a link to a victim file (ln -s victim lnk; mv -f lnk
// <work file>), or the output's own name does. The commit goes through the work file's descriptor:
// the victim keeps its mode and its bytes, and the output is the decoded text. A named work file
// that the swap took from the folder can no longer be linked anywhere: that decode fails with its
// error and leaves the older output as it was.
TEST_F(TessikOutput, ANameSwappedDuringADecodeNeverRedirectsItsCommit)
{
    std::string text;
    while (text.size() < 2 * tessik::kProgressThreshold)
        text += "Строка раскодированного текста.\r\n";
    writeFile(in / "large.txt", text);
    run(Work::Encode, in / "large.txt", dir / "large.sealed");
    ASSERT_TRUE(messages.errors.empty());
    const fs::path victim = dir / "victim.txt";
    enum class Swapped { WorkFile, Output };
    const struct {
        const char* name;
        bool named;
        Swapped swapped;
    } cases[] = {
        {"the work file's name, named work files", true, Swapped::WorkFile},
        {"the output's name", false, Swapped::Output},
        {"the output's name, named work files", true, Swapped::Output},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::FileReplacement::useNamedWorkFiles(c.named);
        const runtime::OnExit unnamedAgain(
            [] { runtime::FileReplacement::useNamedWorkFiles(false); });
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
        writeFile(out / "p.txt", kOldOutput);
        writeFile(victim, "the victim's own text\n");
        ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
        int swaps = 0;
        ui.progress.onReport = [&](int) {
            if (swaps > 0)
                return;
            const fs::path link = out / "lnk";
            fs::create_symlink(victim, link);
            std::vector<std::string> names;
            if (c.swapped == Swapped::Output)
                names.push_back("p.txt");
            else
                for (const std::string& name : hiddenNames())
                    if (runtime::FileReplacement::isWorkFileName(name))
                        names.push_back(name);
            for (const std::string& name : names) {
                fs::rename(link, out / name);
                ++swaps;
            }
        };
        run(Work::Decode, dir / "large.sealed", out / "p.txt");
        ui.progress.onReport = nullptr;
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(modeOf(victim), 0644u);
        EXPECT_EQ(readFile(victim), "the victim's own text\n");
        if (c.swapped == Swapped::WorkFile) {
            EXPECT_EQ(messages.errors, std::vector<std::string>{"File not found."});
            EXPECT_EQ(readFile(out / "p.txt"), kOldOutput);
        } else {
            EXPECT_TRUE(messages.errors.empty()) << messages.errors.front();
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "p.txt")));
            EXPECT_TRUE(readFile(out / "p.txt") == text) << "the decoded text in place";
        }
        messages.errors.clear();
    }
}

} // namespace
