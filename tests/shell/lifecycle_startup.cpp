// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>

#include "ChildProcess.h"
#include "ShellRig.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/Convert.h"
#include "runtime/FileReplacement.h"
#include "runtime/FolderAttributes.h"
#include "runtime/FolderLock.h"
#include "shell/Warnings.h"

namespace fs = std::filesystem;
using testing_support::crlfLines;
using testing_support::editSealedJournal;
using testing_support::errorOf;
using testing_support::folderEntries;
using testing_support::folderKey;
using testing_support::kAtRestFiles;
using testing_support::kInRunFiles;
using testing_support::kMismatch;
using testing_support::readFile;
using testing_support::replacedOnce;
using testing_support::sealedJournalText;
using testing_support::sealJournal;
using testing_support::ShellRig;
using testing_support::writeFile;
namespace files = varnel::files;

namespace {

// A log line is the date and time with this text directly behind it, so the rotation test builds
// the line it expects by plain concatenation.
const std::string kKeyChanged = varnel::warningText(varnel::Warning::KeyChanged);

// Works on its own copy of the set, so kAtRestFiles and kInRunFiles stay as they are. Removals
// come after additions, so a name in both lists ends up absent, and removing a name that is not
// there does nothing.
std::set<std::string> with(std::set<std::string> names, std::initializer_list<const char*> add,
                           std::initializer_list<const char*> remove = {})
{
    for (const char* name : add)
        names.insert(name);
    for (const char* name : remove)
        names.erase(name);
    return names;
}

// The last line gets its CR LF too, so joining what crlfLines split gives back a text that ends
// with a line break, as the whole-file comparisons below need.
std::string joinCrlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

runtime::DateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return runtime::encodeDateTime({year, month, day, hour, minute, second, 0});
}

// Not the opposite of allHidden: with only some folders hidden this gives true and allHidden gives
// false. The tests therefore ask for allHidden after a start and for no anyHidden after a close,
// and a half-done change fails either one.
bool anyHidden(const ShellRig& rig)
{
    if (runtime::isFolderHidden(rig.at(files::Sh)))
        return true;
    for (const char* folder : varnel::kWorkingFolders)
        if (runtime::isFolderHidden(rig.at(folder)))
            return true;
    return false;
}

// One visible folder is enough for false, be it the service folder or a working folder.
bool allHidden(const ShellRig& rig)
{
    if (!runtime::isFolderHidden(rig.at(files::Sh)))
        return false;
    for (const char* folder : varnel::kWorkingFolders)
        if (!runtime::isFolderHidden(rig.at(folder)))
            return false;
    return true;
}

} // namespace

// A plain service file is always a new file of the run's, put in place by a rename: a hard link
// that stands at its name, to a file anywhere else, is never written through, so neither the
// file it shares nor anything outside the service folder ever gets plain text.
TEST(LifecycleStates, AHardLinkAtAPlainFilesNameIsNeverWrittenThrough)
{
    for (const fs::path& plain : {files::Journal, files::Quest, files::Warn}) {
        SCOPED_TRACE(plain.string());
        ShellRig rig;
        const fs::path outside = rig.dir / "outside.txt";
        writeFile(outside, "the person's file\r\n");
        // Made while the folder is at rest: create_hard_link fails if its target name exists, and
        // only at rest are the plain names free.
        fs::create_hard_link(outside, rig.at(plain));
        ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
        EXPECT_EQ(readFile(outside), "the person's file\r\n");
        // Equal contents would not prove this. equivalent compares the files' identity, so false
        // means that the plain name now leads to another file, and the link count of 1 below means
        // that no other name still shares the outside one.
        EXPECT_FALSE(fs::equivalent(outside, rig.at(plain)));
        EXPECT_EQ(fs::hard_link_count(outside), 1u);
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
        rig.close();
        EXPECT_EQ(readFile(outside), "the person's file\r\n");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    }
    // The log that a killed run left in plain form, given a second name: taken over, it is
    // copied to a file of the run's own before anything is appended.
    {
        ShellRig rig;
        // The start happens in the child, so the rig's own shell has not started yet and can take
        // the folder over below. The kill skips the shutdown, which leaves the log in its plain
        // form.
        testing_support::HeldChild run([&] { rig.start(); });
        ASSERT_TRUE(run.ok());
        run.kill();
        const std::string log = readFile(rig.at(files::Warn));
        const fs::path outside = rig.dir / "outside.txt";
        fs::create_hard_link(rig.at(files::Warn), outside);
        ASSERT_EQ(errorOf([&] { rig.start(); }), "<no error>");
        // Taking over a plain log adds a restored line to it, so a start that appended through the
        // shared file would show here even though the test itself writes no line.
        EXPECT_EQ(readFile(outside), log) << "no line of this run reaches the other name";
        EXPECT_FALSE(fs::equivalent(outside, rig.at(files::Warn)));
        EXPECT_EQ(fs::hard_link_count(outside), 1u);
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
        rig.close();
        EXPECT_EQ(readFile(outside), log);
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    }
}

TEST(LifecycleStates, StartAndCloseMoveTheFolderBetweenItsTwoForms)
{
    ShellRig rig;
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    // Read before the start, so that the comparison below covers what the start does to the file.
    const std::string questSignature = readFile(rig.at(files::QuestSignature));

    rig.start();
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
    EXPECT_EQ(readFile(rig.at(files::QuestSignature)), questSignature)
        << "never compared, never rewritten";
    EXPECT_TRUE(allHidden(rig));
    const auto& state = rig.shell.state();
    EXPECT_TRUE(state.WarnLog.isOpen());
    EXPECT_EQ(state.JournalPath, files::Journal);
    EXPECT_EQ(state.QuestFile, files::Quest);
    EXPECT_EQ(state.AdminKey, folderKey());
    EXPECT_TRUE(rig.warnLines().empty()) << "a provisioned folder starts without a mismatch";
    EXPECT_EQ(rig.journal().password(varnel::kAdminSlot), testing_support::kAdminPassword);
    EXPECT_EQ(testing_support::textLineAt(rig.at(files::Quest), 0), "7");
    EXPECT_EQ(testing_support::textLineAt(rig.at(files::Quest), 3), testing_support::kQuestions[2]);
    // The ".hidden" entry is taken out of the comparison whether or not it is there. Anything else
    // that start-up left beside the six folders makes the sets differ.
    EXPECT_EQ(with(folderEntries(rig.dir.path()), {}, {".hidden"}),
              (std::set<std::string>{"A", "B", "C", "D", "E", "Sh"}))
        << "no transient file stays in the working directory";

    rig.close();
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    EXPECT_FALSE(anyHidden(rig));
    EXPECT_FALSE(rig.shell.state().WarnLog.isOpen());
    EXPECT_EQ(with(folderEntries(rig.dir.path()), {}, {".hidden"}),
              (std::set<std::string>{"A", "B", "C", "D", "E", "Sh"}));
}

TEST(LifecycleStates, ChangesSavedInARunComeBackInTheNext)
{
    ShellRig rig;
    rig.start();
    rig.registerUser(2, "ivan", "secret1", "10100", {"Петрова", "Шарик", "Тула"});
    rig.shell.state().WarnLog.writeLine("line of the first run");
    // Has to be read before the close, which leaves only the sealed form of the journal behind.
    const std::string journal = readFile(rig.at(files::Journal));
    rig.close();

    varnel::Shell next(rig.ui, rig.timer, rig.services());
    next.FormCreate();
    EXPECT_EQ(readFile(rig.at(files::Journal)), journal);
    // Slots, answers and rights all count from 0: answer 1 of {"Петрова", "Шарик", "Тула"} is the
    // second one, and right 2 of "10100" is its third digit, "1".
    EXPECT_EQ(next.state().XMLDocument1.answer(2, 1), "Шарик");
    EXPECT_EQ(next.state().XMLDocument1.right(2, 2), "1");
    // The filler of the sealed log is gone: the next line begins a line of its own.
    EXPECT_EQ(rig.warnLines(), (std::vector<std::string>{"line of the first run"}))
        << "no mismatch line";
    next.FormClose();
}

// The text grows by one byte a round, so eight rounds meet each remainder modulo 8 once, however
// long the provisioned journal is. That includes the round where the length is already a multiple
// of 8 and no filler is needed.
TEST(JournalRebuild, GivesBackTheSealedJournalWhateverItsFiller)
{
    // Administrator passwords of eight lengths give every filler count from 0 to 7.
    for (int extra = 0; extra < 8; ++extra) {
        ShellRig rig;
        // The quotes are part of the search text, so the whole attribute value is matched and the
        // extra letters land inside it.
        const std::string text = replacedOnce(
            sealedJournalText(rig.dir.path()),
            "\"" + std::string(testing_support::kAdminPassword) + "\"",
            "\"" + std::string(testing_support::kAdminPassword) + std::string(extra, 'x') + "\"");
        // Seals and signs the changed text together, which is why the log can be expected to stay
        // empty below.
        sealJournal(rig.dir.path(), text);
        rig.start();
        EXPECT_EQ(readFile(rig.at(files::Journal)), text) << extra;
        EXPECT_TRUE(rig.warnLines().empty()) << extra;
    }
}

TEST(JournalRebuild, LinesAfterTheThirtiethAreReplacedByTheRootEndTag)
{
    ShellRig rig;
    const auto lines = crlfLines(sealedJournalText(rig.dir.path()));
    ASSERT_EQ(lines.size(), 31u);
    auto longer = lines;
    longer.insert(longer.end() - 1, {"\t<Extra a=\"1\" />", "\t<Extra a=\"2\" />"});
    sealJournal(rig.dir.path(), joinCrlf(longer));

    rig.start();
    EXPECT_EQ(readFile(rig.at(files::Journal)), joinCrlf(lines));
    EXPECT_EQ(rig.journal().login(varnel::kAdminSlot), "Admin");
    // The signature was taken over the 33 lines, while start-up checks the rebuilt 31. The
    // mismatch is only logged and the start goes on.
    ASSERT_EQ(rig.warnLines().size(), 1u) << "the rebuilt journal is not the sealed one";
    EXPECT_EQ(rig.warnLines()[0], runtime::dateTimeToStr(rig.clock.value) + kMismatch);
}

TEST(JournalRebuild, AJournalWithFewerLinesGetsASecondEndTagAndDoesNotLoad)
{
    ShellRig rig;
    auto lines = crlfLines(sealedJournalText(rig.dir.path()));
    // Takes out indexes 25 to 27, which leaves 28 lines and moves the end tag from index 30 to 27.
    // It now lies within the 30 lines that the rebuild keeps, and a second tag follows at index
    // 30, so the XML is no longer well formed.
    lines.erase(lines.begin() + 25, lines.begin() + 28); // three of the four rights elements
    sealJournal(rig.dir.path(), joinCrlf(lines));

    const std::string error = errorOf([&] { rig.start(); });
    EXPECT_NE(error.find("does not load"), std::string::npos) << error;
    // The start fails at loading, after the plain journal has been written, so the rebuilt text
    // can still be read from the folder.
    const auto rebuilt = crlfLines(readFile(rig.at(files::Journal)));
    ASSERT_EQ(rebuilt.size(), 31u);
    EXPECT_EQ(rebuilt[27], "</Journals>");
    EXPECT_EQ(rebuilt[30], "</Journals>");
}

TEST(Signature, ADifferenceInAnyOneByteGivesTheMismatchLine)
{
    for (int byte = 0; byte < 8; ++byte) {
        ShellRig rig;
        std::string signature = readFile(rig.at(files::JournalSignature));
        ASSERT_EQ(signature.size(), 8u);
        // XOR with 0x40 flips one bit, so the byte differs from the old one whatever its value
        // was. Each round has a fresh rig, so exactly one byte is wrong at a time.
        signature[byte] = static_cast<char>(signature[byte] ^ 0x40);
        writeFile(rig.at(files::JournalSignature), signature);

        rig.start();
        const auto lines = rig.warnLines();
        ASSERT_EQ(lines.size(), 1u) << byte;
        EXPECT_EQ(lines[0], runtime::dateTimeToStr(rig.clock.value) + kMismatch);
        EXPECT_EQ(rig.journal().login(varnel::kAdminSlot), "Admin") << "the journal stays in use";
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kInRunFiles);
    }
}

TEST(Signature, AJournalSealedUnderAnotherKeyDoesNotMatch)
{
    ShellRig rig;
    // The same text with its signature taken under another key: only the key differs.
    const std::string text = sealedJournalText(rig.dir.path());
    // 0x0200 flips bit 1 of the key's second byte. DES ignores bit 0 of each byte, so flipping
    // 0x0100 instead would give the same signature and the test would find no mismatch.
    sealJournal(rig.dir.path(), text,
                folderKey() ^ 0x0200); // the low bit of each byte is DES parity
    const std::string foreignSignature = readFile(rig.at(files::JournalSignature));
    // The second sealing puts the journal back under the folder's own key and overwrites the
    // signature, so the foreign one has to be saved before it and written back after it. The
    // journal then unseals as usual and only the signature disagrees.
    sealJournal(rig.dir.path(), text);
    writeFile(rig.at(files::JournalSignature), foreignSignature);
    rig.start();
    EXPECT_EQ(rig.warnLines().size(), 1u);
}

TEST(KeyRotation, AClockInTheSameTwoSecondStepKeepsTheKey)
{
    // The key expires ten days after provisioning. Passing that time through its text form gives
    // the clock the value that date_k reads back as, so the clock stands exactly on the expiry,
    // which does not yet rotate the key.
    ShellRig rig(
        runtime::strToDateTime(runtime::dateTimeToStr(testing_support::kProvisionedAt + 10)));
    const std::string keyFile = readFile(rig.at(files::Key));
    rig.start();
    EXPECT_EQ(rig.keysDrawn, 0);
    EXPECT_EQ(readFile(rig.at(files::Key)), keyFile);
    EXPECT_TRUE(rig.warnLines().empty());
}

TEST(KeyRotation, OneStepLaterTheKeyIsReplacedAndTheNextRunUsesIt)
{
    const runtime::DateTime expiry = at(2026, 12, 31, 12, 0, 0);
    // Guards the constants of this test: if provisioning moved, the clock two seconds past noon
    // would no longer be the first step after the expiry.
    ASSERT_EQ(runtime::dateTimeToStr(testing_support::kProvisionedAt + 10),
              runtime::dateTimeToStr(expiry));
    ShellRig rig(at(2026, 12, 31, 12, 0, 2));
    // The leading zero tells the two forms of the key apart: the key file keeps all fifteen
    // digits, while AdminKey is the number 12345678012345.
    rig.newKeys = {"012345678012345"};
    rig.start();

    EXPECT_EQ(rig.keysDrawn, 1);
    EXPECT_EQ(rig.random.reseeds, 1);
    EXPECT_EQ(readFile(rig.at(files::Key)), "012345678012345\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(rig.at(files::Key).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The new key file is put in place through a replacement, whose work file must not stay behind
    // in the service folder.
    for (const auto& entry : fs::directory_iterator(rig.at(files::Sh)))
        EXPECT_FALSE(runtime::FileReplacement::isWorkFileName(entry.path().filename().string()))
            << entry.path();
    EXPECT_EQ(rig.shell.state().AdminKey, 12345678012345);
    const std::string expected = runtime::dateTimeToStr(at(2027, 1, 10, 12, 0, 2));
    // Ten days from the clock, not from the old expiry: 31.12.2026 12:00:02 becomes 10.01.2027
    // 12:00:02. It is checked in memory and on disk, because a date that was not saved would make
    // the next run rotate again.
    EXPECT_EQ(rig.journal().keyExpiry(varnel::kAdminSlot), expected);
    EXPECT_EQ(rig.journalOnDisk().keyExpiry(varnel::kAdminSlot), expected);
    ASSERT_EQ(rig.warnLines().size(), 1u);
    EXPECT_EQ(rig.warnLines()[0], "31.12.2026 12:00:02" + kKeyChanged);
    rig.close();

    // The next run reads the new key first and finds everything sealed under it.
    std::int64_t newKey = 12345678012345;
    // Unseals with the key directly, without a Shell, to show which key the close used. The copy
    // goes outside the service folder, since a plain file there would disturb the at-rest form
    // that the next start expects.
    EXPECT_NO_THROW(
        cipher::unsealTrimmed(newKey, 0, rig.at(files::JournalSealed), rig.at("check.xml")));
    EXPECT_NE(readFile(rig.at("check.xml")).find("date_k=\"" + expected + "\""), std::string::npos);
    fs::remove(rig.at("check.xml"));

    varnel::Shell next(rig.ui, rig.timer, rig.services());
    next.FormCreate();
    EXPECT_EQ(next.state().AdminKey, 12345678012345);
    // The clock has not moved since the first run, so only the saved expiry can keep this start
    // from drawing a second key.
    EXPECT_EQ(rig.keysDrawn, 1) << "date_k lies ahead now";
    EXPECT_EQ(rig.warnLinesWith(kMismatch), 0) << "no mismatch under the new key";
    EXPECT_EQ(next.state().XMLDocument1.password(varnel::kAdminSlot),
              testing_support::kAdminPassword);
    next.FormClose();
}

TEST(KeyRotation, TheKeyFileCountsOnlyItsFirstLineAndLeadingZeros)
{
    ShellRig rig(testing_support::kProvisionedAt, false);
    // Provisioned here so that the test chooses the key's digits. They must be read as decimal:
    // taken as octal because of the leading zeros, 4711 would come out as 2505.
    varnel::provision(rig.dir.path(), {testing_support::kAdminPassword, testing_support::kQuestions,
                                       "000000000004711", testing_support::kProvisionedAt});
    EXPECT_EQ(readFile(rig.at(files::Key)), "000000000004711\r\n");
    writeFile(rig.at(files::Key), "000000000004711\r\n999\r\n");
    rig.start();
    EXPECT_EQ(rig.shell.state().AdminKey, 4711);
    EXPECT_TRUE(rig.warnLines().empty());
}

TEST(KeyRotation, AKeySourceThatFailsLeavesTheOldKeyInForce)
{
    // One day past the expiry, so a rotation is due. The source then offers five digits where the
    // other tests give fifteen, and the start fails.
    ShellRig rig(testing_support::kProvisionedAt + 11);
    rig.newKeys = {"12345"};
    const std::string keyFile = readFile(rig.at(files::Key));
    EXPECT_NE(errorOf([&] { rig.start(); }), "<no error>");
    EXPECT_EQ(readFile(rig.at(files::Key)), keyFile);
    // The key in memory and the key in the file must still agree. If only one had changed, the
    // close below would seal the folder under a key that the next run could not read.
    EXPECT_EQ(rig.shell.state().AdminKey, folderKey());
    rig.close();
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
}

// Where start-up stops decides what is left; the window then closes all the same, and nothing
// that was sealed before is lost.
TEST(StartupStops, EachGuardedStepLeavesWhatItFound)
{
    // One stop of start-up. The error is searched for as a part of the message, and the two sets
    // are the exact contents of the service folder after the failed start and after the close that
    // follows it.
    struct Case {
        const char* name;
        std::function<void(ShellRig&)> damage;
        std::string error;
        std::set<std::string> afterStart;
        bool logOpen;
        bool startFinishedUpToRotation;
        std::set<std::string> afterClose;
    };
    // Both strings are captured by value, because the returned function is called from the table
    // long after the parameters of this one are gone.
    const auto journalWith = [](const std::string& from, const std::string& to) {
        return [from, to](ShellRig& rig) { editSealedJournal(rig.dir.path(), from, to); };
    };
    // Must equal the attribute as provisioning wrote it, character for character, since it is the
    // text to be replaced.
    const std::string dateK =
        "date_k=\"" + runtime::dateTimeToStr(testing_support::kProvisionedAt + 10) + "\"";
    // The cases follow the order of start-up: key, journal, questions, log, loading, expiry date.
    // Each later stop leaves one more plain file beside the sealed ones. Only once the journal has
    // loaded do the sealed forms go, so the two date_k cases find the folder in its in-run form.
    const Case cases[] = {
        {"no key file", [](ShellRig& rig) { fs::remove(rig.at(files::Key)); }, "File not found",
         with(kAtRestFiles, {}, {"key"}), false, false, with(kAtRestFiles, {}, {"key"})},
        {"key not a number", [](ShellRig& rig) { writeFile(rig.at(files::Key), "12a45\r\n"); },
         "'Sh/key' is not a valid integer value", kAtRestFiles, false, false, kAtRestFiles},
        {"no sealed journal", [](ShellRig& rig) { fs::remove(rig.at(files::JournalSealed)); },
         "File not found", with(kAtRestFiles, {}, {"JournalsZ"}), false, false,
         with(kAtRestFiles, {}, {"JournalsZ"})},
        {"no sealed questions", [](ShellRig& rig) { fs::remove(rig.at(files::QuestSealed)); },
         "File not found", with(kAtRestFiles, {"Journals.xml"}, {"QuestZ"}), false, false,
         with(kAtRestFiles, {}, {"QuestZ"})},
        {"no sealed log", [](ShellRig& rig) { fs::remove(rig.at(files::WarnSealed)); },
         "File not found", with(kAtRestFiles, {"Journals.xml", "Quest.txt"}, {"WarnZ"}), false,
         false, with(kAtRestFiles, {}, {"WarnZ"})},
        {"journal does not load", journalWith("</Users>", "</Userz>"), "does not load",
         with(kAtRestFiles, {"Journals.xml", "Quest.txt", "Warn.txt"}), true, false, kAtRestFiles},
        {"date_k empty", journalWith(dateK, "date_k=\"\""), "'' is not a valid date and time",
         kInRunFiles, true, true, kAtRestFiles},
        {"date_k missing", journalWith(dateK, ""),
         "Could not convert variant of type (Null) into type (String)", kInRunFiles, true, true,
         kAtRestFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        c.damage(rig);
        // Taken after the damage and before the start, so it is the state that start-up found. An
        // empty string marks the case that has no sealed journal to compare.
        const std::string journalSealed =
            fs::exists(rig.at(files::JournalSealed)) ? readFile(rig.at(files::JournalSealed)) : "";
        // Values other than zero, so that a start that reset the counters before it failed would
        // be noticed.
        rig.shell.state().WrongAnswers = {1, 2, 3, 4};

        const std::string error = errorOf([&] { rig.start(); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The run holds its lock however far start-up got.
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), c.afterStart);
        {
            // A second lock object must be refused even when the key could not be read, so the
            // lock is taken before the first guarded step. The inner scope ends this object before
            // the close.
            runtime::FolderLock other;
            EXPECT_EQ(other.tryLockFolder(rig.at(files::Sh)),
                      runtime::FolderLock::Outcome::HeldElsewhere);
        }
        EXPECT_EQ(rig.shell.state().WarnLog.isOpen(), c.logOpen);
        // Stopped at the latest in the rotation: the question file stays unbound, the folders
        // visible, the counters as they were.
        EXPECT_TRUE(rig.shell.state().QuestFile.empty());
        EXPECT_FALSE(anyHidden(rig));
        EXPECT_EQ(rig.shell.state().WrongAnswers, (std::array<int, 4>{1, 2, 3, 4}));
        // The date_k cases got past the signature check and stopped before a new key was drawn, so
        // neither a mismatch line nor a key line may be in the log.
        if (c.startFinishedUpToRotation) {
            EXPECT_EQ(rig.warnLines().size(), 0u);
        }

        EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), c.afterClose);
        // Applies only where the failed start had left the sealed journal in place. In the date_k
        // cases it was gone by then, and the close made a new one.
        if (!journalSealed.empty() && c.afterStart.count("JournalsZ")) {
            EXPECT_EQ(readFile(rig.at(files::JournalSealed)), journalSealed)
                << "sealed again as it was";
        }
        EXPECT_EQ(with(folderEntries(rig.dir.path()), {}, {".hidden"}),
                  (std::set<std::string>{"A", "B", "C", "D", "E", "Sh"}));
    }
}

TEST(Shutdown, ASecondCloseDoesNothing)
{
    ShellRig rig;
    rig.start();
    rig.close();
    // The file list alone would not show a journal that was sealed a second time with other
    // contents, so the bytes are compared as well.
    const std::string journal = readFile(rig.at(files::JournalSealed));
    EXPECT_EQ(errorOf([&] { rig.close(); }), "<no error>");
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    EXPECT_EQ(readFile(rig.at(files::JournalSealed)), journal);
}

TEST(Shutdown, AChangeNotSavedIsNotSealed)
{
    ShellRig rig;
    rig.start();
    // Changes the document in memory only. The close seals the journal file as last saved, so slot
    // 0 comes back empty, unlike the user that registerUser stores in the tests above.
    rig.journal().setLogin(0, "unsaved");
    rig.close();
    varnel::Shell next(rig.ui, rig.timer, rig.services());
    next.FormCreate();
    EXPECT_EQ(next.state().XMLDocument1.login(0), "");
    next.FormClose();
}
