// SPDX-License-Identifier: GPL-3.0-or-later
// varnel-init's administrator commands on provisioned folders: --print-log, --verify and
// --reset-admin, on folders at rest, held by a running shell, damaged and incomplete. They run
// in-process through the commands' library; a run on a terminal, and a run killed, through the
// built program.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "InitRun.h"
#include "OptionRows.h"
#include "PipedRun.h"
#include "ShellRig.h"
#include "cipher/SealedFile.h"
#include "runtime/Convert.h"
#include "runtime/FolderLock.h"
#include "runtime/Version.h"
#include "shell/FolderTexts.h"
#include "shell/ServiceFiles.h"
#include "shell/Warnings.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::ShellRig;
using testing_support::TempDir;
using testing_support::writeFile;
namespace files = varnel::files;
using testing_support::exitStatus;

namespace {

// Nine characters, a length the reset accepts; the refusals further down use four and twenty-one.
// Callers add "\n", because without a terminal askPassword() reads the password as one line of
// standard input.
constexpr const char* kNewPassword = "NewPass-1";

using Result = testing_support::PipedRun;

// Standard error goes to a file, so that a long standard output never waits on it.
const testing_support::VarnelInitInProcess runTool{testing_support::ErrorOutput::Apart};

// Every entry of the service folder with its bytes (a link as "-> target", a FIFO as "fifo").
std::map<std::string, std::string> snapshot(const fs::path& sh)
{
    // Sorted by name, so two snapshots compare equal whatever order directory_iterator yields. The
    // tests take one before a command and one after it, and equality then means the same names
    // with the same bytes.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(sh)) {
        const fs::path& p = entry.path();
        // symlink_status looks at the entry itself. With status a link would pass for its target,
        // and a sealed file swapped for a link to equal bytes would go unnoticed.
        const fs::file_status status = fs::symlink_status(p);
        std::string content;
        // Regular files are the ones opened. Whatever is neither a link nor a regular file gets a
        // fixed word, since opening a FIFO that nobody writes to would block the test.
        if (fs::is_symlink(status))
            content = "-> " + fs::read_symlink(p).string();
        else if (fs::is_regular_file(status))
            content = readFile(p);
        else
            content = "other";
        // The walk does not descend, so a folder inside the service folder counts by its name and
        // not by what it holds.
        entries[p.filename().string()] = content;
    }
    return entries;
}

// Takes the folder that contains Sh, not Sh itself: the files:: names already start with "Sh/".
// Going through symlink_status, it also reports a dangling link or a FIFO standing under a plain
// name.
bool hasPlainServiceFile(const fs::path& dir)
{
    for (const fs::path& plain : {files::Journal, files::Quest, files::Warn})
        if (fs::exists(fs::symlink_status(dir / plain)))
            return true;
    return false;
}

// The key as the number the cipher takes, read from the rig's own digits. What sealLog() seals
// with it unseals in a rig folder as long as that folder's key file has not been changed.
std::int64_t rigKey()
{
    return runtime::strToInt64(testing_support::kKeyDigits);
}

// Seals `text` as the folder's warnings log, as a shell's shutdown would.
void sealLog(const fs::path& dir, const std::string& text)
{
    // The plain text lives in a separate temporary folder that goes away on return. Written into
    // Sh, it would leave a plain log beside the sealed one, which --verify reports as a fault of
    // its own.
    const std::int64_t key = rigKey();
    TempDir work;
    writeFile(work / "log", text);
    // Log and signature are written together from the same text, replacing the pair the rig made.
    // Replacing one without the other would make them disagree.
    cipher::seal(key, varnel::kShellChain, work / "log", dir / files::WarnSealed,
                 dir / files::WarnSignature);
}

// Inverts the lowest bit of one byte, so the file differs for certain and keeps its length: 0x41
// becomes 0x40. A second call at the same place restores it.
void flipByte(const fs::path& path, std::size_t at)
{
    std::string bytes = readFile(path);
    // at() throws when the file is shorter than the place asked for, so a case cannot pass with
    // its damage left undone.
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x01);
    writeFile(path, bytes);
}

// A started shell over the folder, its journal and log read, then shut down.
struct ShellView {
    // Both members are filled while the shell runs, from its journal and its log, so they show
    // what start-up made of the sealed files.
    std::string adminPassword;
    std::vector<std::string> warnLines;
};

// Proves a folder usable after a command: the shell has to unseal it to give the password and the
// lines. The closing shell seals the files again, so sealed bytes that a test wants to compare
// must be read before this call.
ShellView startAndClose(ShellRig& rig)
{
    rig.start();
    // Has to stand between start() and close(), while the run's journal and log are open.
    ShellView view{rig.journal().password(varnel::kAdminSlot), rig.warnLines()};
    rig.close();
    return view;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int linesWith(const std::vector<std::string>& lines, const std::string& text)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

// Just the message, without the date and time that open a line of the log. Tests therefore compare
// it with ends_with or look for it inside a line, not with ==.
const std::string kResetLine = varnel::warningText(varnel::Warning::AdminReset);
const std::string kMismatchLine = varnel::warningText(varnel::Warning::SignatureMismatch);
// A line of an earlier run that a command keeps as it is.
const std::string kEarlierLine =
    "21.12.2026 9:05:04" + varnel::warningText(varnel::Warning::AccessDenied, "x");

} // namespace

// run() looks for these two options before it considers a folder or a password, so they succeed
// with no folder named and nothing on standard input.
TEST(VarnelInitCommands, HelpAndVersionPrintAndSucceed)
{
    const Result help = runTool({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    for (const char* word :
         {"--print-log", "--verify", "--reset-admin", "--questions", "--version"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word << ": " << help.out;
    EXPECT_EQ(help.err, "");
    // The rows are those of the table that run() itself parses with, so the texts are held against
    // the options the program really takes.
    testing_support::expectRowsInHelpAndManualPages(varnel::init::commandLineOptions(), help.out,
                                                    "varnel-init");

    const Result version = runTool({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "varnel-init " + std::string(runtime::suiteVersion()) + "\n");
}

// folderCommand() accepts exactly two words, the command and a folder that is not empty. Whatever
// else follows a command ends with status 2 before its body runs, unlike status 1 for a command
// that ran and failed.
TEST(VarnelInitCommands, ABadCommandLineIsAUsageError)
{
    TempDir dir;
    // By word count: one word, no folder; two words, but the folder is empty; three words, a
    // folder too many; four words, since --questions belongs to preparing a folder and not to a
    // command.
    const std::vector<std::vector<std::string>> cases = {
        {"--verify"},
        {"--print-log", ""},
        {"--reset-admin", dir.path().string(), dir.path().string()},
        {"--verify", dir.path().string(), "--questions", "q.txt"},
    };
    for (const auto& args : cases) {
        // The cases share their first words, so the trace adds how many words follow:
        // "--reset-admin with 2 more".
        SCOPED_TRACE(args.front() + " with " + std::to_string(args.size() - 1) + " more");
        const Result result = runTool(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("Использование: varnel-init"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // The cases that name a real folder must not have prepared it or left anything in it.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Two ways of not being prepared: no Sh at all, and an Sh that is a link. Each command must fail
// with status 1 and name the reason.
TEST(VarnelInitCommands, EachRefusesAFolderThatIsNotPrepared)
{
    TempDir dir;
    for (const char* command : {"--print-log", "--verify", "--reset-admin"}) {
        SCOPED_TRACE(command);
        // All three commands get a valid password, though --reset-admin alone asks for one, so its
        // failure cannot be put down to missing input.
        const Result result =
            runTool({command, dir.path().string()}, std::string(kNewPassword) + "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("нет служебной папки Sh"), std::string::npos) << result.err;
        EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing made";
    }

    // A link in place of the service folder is not followed into someone else's folder.
    ShellRig rig;
    // The link leads to a complete service folder that would verify. A command that followed it
    // would succeed, so the refusal shows that the link itself was noticed.
    TempDir other;
    fs::create_directory_symlink(rig.at(files::Sh), other / "Sh");
    const auto before = snapshot(rig.at(files::Sh));
    for (const char* command : {"--print-log", "--verify", "--reset-admin"}) {
        SCOPED_TRACE(std::string(command) + " through a link");
        const Result result =
            runTool({command, other.path().string()}, std::string(kNewPassword) + "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(varnel::symlinkedServiceFolderText(other / "Sh")),
                  std::string::npos)
            << result.err;
    }
    // Compares the folder behind the link, where a followed --reset-admin would have left its
    // changes.
    EXPECT_EQ(snapshot(rig.at(files::Sh)), before);
}

// A running shell holds the folder: the commands that work on a folder at rest say so and touch
// nothing, not even the plain files of the run.
TEST(VarnelInitCommands, VerifyAndResetRefuseAFolderThatARunningShellHolds)
{
    // Shell and commands share one process here, so the lock must also keep out a second holder
    // within the same process. The live-log test below covers a holder in another one.
    ShellRig rig;
    rig.start();
    // Taken after start(), so it includes the plain files of the run, which the refused commands
    // must leave alone as well.
    const auto before = snapshot(rig.at(files::Sh));
    for (const char* command : {"--verify", "--reset-admin"}) {
        SCOPED_TRACE(command);
        const Result result =
            runTool({command, rig.dir.path().string()}, std::string(kNewPassword) + "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("работает запущенная оболочка"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(snapshot(rig.at(files::Sh)), before);
    }
    rig.close();
    // The same command that was refused now succeeds, which ties the refusal to the running shell
    // and not to the state of the folder.
    EXPECT_EQ(runTool({"--verify", rig.dir.path().string()}).status, 0)
        << "free again once the shell has shut down";
}

// The log of a shell that runs in another process, which holds the run's lock: --print-log prints
// what the log holds at that moment, and leaves the folder and the run as they were, while the
// commands on a folder at rest still refuse it. A run killed without its shutdown leaves the same
// live log, which prints the same.
TEST(VarnelInitCommands, PrintLogReadsTheLiveLogOfARunningShell)
{
    // The rig is started inside the child. In this process it stays unstarted and serves for the
    // folder's paths, so the log has to be read from the file and not through rig.warnLines().
    ShellRig rig;
    testing_support::HeldChild run([&] {
        rig.start();
        for (const char* login : {"Никто", "Иванов"}) {
            rig.ui.texts[varnel::Field::Edit_login] = login;
            rig.ui.texts[varnel::Field::MaskEdit_password] = "wrong-password";
            rig.shell.Button_okClick();
        }
    });
    // The live log exists once the child has done its logins, so nothing below makes sense if it
    // failed.
    ASSERT_TRUE(run.ok());
    // Read from the plain file directly, as an independent source for what the command should
    // print.
    const std::string live = readFile(rig.at(files::Warn));
    // Guards the comparison below: with an empty log, a command that printed nothing would pass.
    ASSERT_NE(live.find(varnel::warningText(varnel::Warning::AccessDenied, "Иванов")),
              std::string::npos)
        << live;
    // The log ends its lines with CR LF and the command prints LF, so "a\r\n" in the file is
    // expected as "a\n".
    std::string expected;
    for (const char c : live)
        if (c != '\r')
            expected += c;
    // The child has made its logins and does nothing more, so a later difference can come from the
    // commands alone.
    const auto before = snapshot(rig.at(files::Sh));

    const Result log = runTool({"--print-log", rig.dir.path().string()});
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(log.out, expected);
    EXPECT_EQ(log.err, "");
    EXPECT_EQ(snapshot(rig.at(files::Sh)), before) << "nothing written, nothing unsealed";

    for (const char* command : {"--verify", "--reset-admin"}) {
        SCOPED_TRACE(command);
        const Result refused =
            runTool({command, rig.dir.path().string()}, std::string(kNewPassword) + "\n");
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("работает запущенная оболочка"), std::string::npos)
            << refused.err;
    }
    // The two refused commands must not have sealed or removed the plain files of the run either.
    EXPECT_EQ(snapshot(rig.at(files::Sh)), before);

    // The run still holds its lock.
    runtime::FolderLock probe;
    // Reading the log must not cost the run its lock: had it been released, this probe would get
    // it and a second shell could start on the same files.
    EXPECT_EQ(probe.tryLockFolder(rig.at(files::Sh)), runtime::FolderLock::Outcome::HeldElsewhere);

    // The child gets no chance to seal its files. The plain log stays, and the command must read
    // it although nobody holds the folder any more.
    run.kill();
    const Result left = runTool({"--print-log", rig.dir.path().string()});
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_EQ(left.out, expected);
    EXPECT_EQ(snapshot(rig.at(files::Sh)), before);
}

// Read-only commands on a folder at rest write nothing; the log comes out as the run wrote it.
TEST(VarnelInitCommands, ASealedFolderVerifiesAndItsLogPrintsAsTheRunWroteIt)
{
    ShellRig rig;
    rig.start();
    for (const char* login : {"Никто", "Иванов"}) {
        rig.ui.texts[varnel::Field::Edit_login] = login;
        rig.ui.texts[varnel::Field::MaskEdit_password] = "wrong-password";
        rig.shell.Button_okClick();
    }
    // Has to be read before close(), while the run's log is open. The two failed logins give one
    // line each.
    const std::vector<std::string> runLines = rig.warnLines();
    ASSERT_EQ(runLines.size(), 2u);
    rig.close();
    // Taken after close(), because shutdown replaces the plain files of the run by sealed ones.
    const auto atRest = snapshot(rig.at(files::Sh));

    const Result log = runTool({"--print-log", rig.dir.path().string()});
    EXPECT_EQ(log.status, 0) << log.err;
    // Exact equality, so nothing but the lines may reach standard output: no heading, no filler,
    // and LF where the log has CR LF.
    EXPECT_EQ(log.out, runLines[0] + "\n" + runLines[1] + "\n");
    EXPECT_EQ(log.err, "");

    const Result verify = runTool({"--verify", rig.dir.path().string()});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_NE(verify.out.find("в порядке"), std::string::npos) << verify.out;

    EXPECT_EQ(snapshot(rig.at(files::Sh)), atRest) << "neither command writes anything";
}

// The printed log holds the lines that the shell's next start-up reads, and nothing that could
// drive the terminal.
TEST(VarnelInitCommands, PrintLogShowsTheLinesAsTheShellReadsThem)
{
    // The text as sealed, and the exact output expected for it.
    struct Case {
        const char* name;
        std::string log;
        std::string printed;
    };
    // Sealing works in blocks of 8 bytes and fills up the last one with blanks. The first log has
    // 7 bytes, so one blank follows its last line end and is not shown. "first\r\nsecond" has 13
    // and gets three to reach 16; with no line end before them, they print as part of "second".
    const Case cases[] = {
        {"CR LF lines and filler", "a\r\nbc\r\n", "a\nbc\n"},
        {"a multiple of 8 bytes, no filler", "1234567\n", "1234567\n"},
        // Start-up gives such a line its line end and cannot tell its filler from its text.
        {"a last line without its line end keeps its filler", "first\r\nsecond",
         "first\nsecond   \n"},
        {"a lone CR is dropped", "a\rb\r\n", "ab\n"},
        {"0x1A ends the text", "kept\r\n\x1A hidden\r\n", "kept\n"},
        {"control bytes shown as \\xNN", "x\x1B[2Jy\x07\x7F\r\n", "x\\x1B[2Jy\\x07\\x7F\n"},
        {"Cyrillic and a typed backslash as they are",
         "Пользователю a\\\\nb отказано в доступе.\r\n",
         "Пользователю a\\\\nb отказано в доступе.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        // Replaces the log that the rig made, so the printed lines are those of the case alone.
        sealLog(rig.dir.path(), c.log);
        const Result result = runTool({"--print-log", rig.dir.path().string()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.printed);
        // The command has to unseal in memory: a plain log left behind would put the folder into
        // the form of an unfinished run.
        EXPECT_FALSE(hasPlainServiceFile(rig.dir.path()));
    }

    // An empty log is no failure. printLog() says so on standard error, which leaves standard
    // output empty for a script, and returns 0 because there are no findings.
    ShellRig empty;
    const Result result = runTool({"--print-log", empty.dir.path().string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("пуст"), std::string::npos) << result.err;
}

// Each case starts from a folder that verifies, breaks one thing, and expects status 1, the
// finding under the file's name, the closing summary, and a folder left exactly as the damage made
// it.
TEST(VarnelInitCommands, VerifyNamesWhatIsWrongAndChangesNothing)
{
    struct Case {
        const char* name;
        // Receives the folder that contains Sh, as the files:: names expect.
        std::function<void(const fs::path&)> damage;
        std::vector<std::string> said; // every one appears on standard error
    };
    // Captures the name by value: the inner function is stored in the table and runs long after
    // the reference parameter has gone.
    const auto remove = [](const fs::path& file) {
        return [file](const fs::path& dir) { fs::remove(dir / file); };
    };
    // A byte lies in block at / 8: 17 in the third, 40 in the sixth. The journal is held against
    // its signature, so changing either of the two gives the same finding; the question file and
    // the log are reported as not unsealing. Another key breaks every sealed file at once, hence
    // four findings from one change.
    const Case cases[] = {
        {"a journal block changed",
         [](const fs::path& dir) { flipByte(dir / files::JournalSealed, 17); },
         {"Sh/JournalsZ: журнал не совпадает с сохранённой подписью Sh/JournalsS"}},
        {"the journal's signature changed",
         [](const fs::path& dir) { flipByte(dir / files::JournalSignature, 7); },
         {"Sh/JournalsZ: журнал не совпадает"}},
        {"a question block changed",
         [](const fs::path& dir) { flipByte(dir / files::QuestSealed, 40); },
         {"Sh/QuestZ: не расшифровывается ключом папки"}},
        {"a log block changed",
         [](const fs::path& dir) { flipByte(dir / files::WarnSealed, 0); },
         {"Sh/WarnZ: не расшифровывается ключом папки"}},
        {"another key",
         [](const fs::path& dir) { writeFile(dir / files::Key, "876543210876543\r\n"); },
         {"Sh/JournalsZ: журнал не совпадает", "Sh/JournalsZ: не читается как регистрационный",
          "Sh/QuestZ: не расшифровывается", "Sh/WarnZ: не расшифровывается"}},
        {"a key that is no number",
         [](const fs::path& dir) { writeFile(dir / files::Key, "ключ\r\n"); },
         {"Sh/key: первая строка файла ключа"}},
        {"a journal cut short",
         [](const fs::path& dir) {
             // A whole file is a multiple of 8 bytes long, so three bytes fewer cannot be one: 64
             // would become 61.
             fs::resize_file(dir / files::JournalSealed,
                             fs::file_size(dir / files::JournalSealed) - 3);
         },
         {"Sh/JournalsZ: длина не кратна 8 байтам"}},
        {"no key file", remove(files::Key), {"Sh/key: нет файла ключа"}},
        {"no sealed journal", remove(files::JournalSealed), {"Sh/JournalsZ: нет запечатанного"}},
        {"no journal signature",
         remove(files::JournalSignature),
         {"Sh/JournalsS: нет файла подписи"}},
        {"no sealed question file", remove(files::QuestSealed), {"Sh/QuestZ: нет запечатанного"}},
        {"no question signature", remove(files::QuestSignature), {"Sh/QuestS: нет файла подписи"}},
        {"no sealed log", remove(files::WarnSealed), {"Sh/WarnZ: нет запечатанного"}},
        {"no log signature", remove(files::WarnSignature), {"Sh/warnS: нет файла подписи"}},
        {"the working form of a run without shutdown",
         [](const fs::path& dir) {
             // Both steps are needed. The plain journal without the sealed one is the mark of a
             // run that did not shut down; with both present the finding would be another, as the
             // next case shows for the question file.
             fs::remove(dir / files::JournalSealed);
             writeFile(dir / files::Journal, "<Journals>\r\n");
         },
         {"Sh/JournalsZ: нет запечатанного файла, а Sh/Journals.xml лежит открытым"}},
        {"a plain copy beside the sealed file",
         [](const fs::path& dir) { writeFile(dir / files::Quest, "2\r\nВопрос?\r\n"); },
         {"Sh/Quest.txt: лежит открытым рядом с запечатанным"}},
        {"a link in place of the sealed log",
         [](const fs::path& dir) {
             fs::remove(dir / files::WarnSealed);
             // The target is relative to the link's own folder, so it leads to the real Sh/QuestZ.
             // A check that followed the link would find a regular sealed file there, not a
             // missing one.
             fs::create_symlink("QuestZ", dir / files::WarnSealed);
         },
         {"Sh/WarnZ: на месте файла стоит символическая ссылка"}},
        {"a FIFO in place of a signature",
         [](const fs::path& dir) {
             // mkfifo fails on a path that exists, so the real signature goes first. Opening the
             // FIFO to read would wait for a writer, and the command has to report it without
             // waiting.
             fs::remove(dir / files::QuestSignature);
             ::mkfifo((dir / files::QuestSignature).c_str(), 0600);
         },
         {"Sh/QuestS: это не обычный файл"}},
        // The shell refuses the folder while such an entry stands: the advice is to remove it.
        {"a FIFO in place of the plain question file beside its sealed form",
         [](const fs::path& dir) { ::mkfifo((dir / files::Quest).c_str(), 0600); },
         {"Sh/Quest.txt: на месте открытого файла стоит именованный канал (FIFO): оболочка не "
          "запустится на этой папке, пока он там. Запечатанный файл Sh/QuestZ цел: уберите"}},
        {"a FIFO in place of the plain question file, the sealed one gone",
         [](const fs::path& dir) {
             // With the sealed file gone too, removing the FIFO is not enough, so the advice must
             // go on to restoring the pair from a backup.
             fs::remove(dir / files::QuestSealed);
             ::mkfifo((dir / files::Quest).c_str(), 0600);
         },
         {"Запечатанного файла Sh/QuestZ тоже нет: уберите",
          "и верните Sh/QuestZ и Sh/QuestS из резервной копии."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        // Puts a line into the log, so that the case that flips its first byte has one to flip.
        sealLog(rig.dir.path(), kEarlierLine + "\r\n");
        // The undamaged folder must pass first. The failure below then comes from the damage, not
        // from the rig or from the log sealed here.
        ASSERT_EQ(runTool({"--verify", rig.dir.path().string()}).status, 0);
        c.damage(rig.dir.path());
        // Taken after the damage: --verify reports and does not repair, so the damaged state is
        // what must survive.
        const auto damaged = snapshot(rig.at(files::Sh));
        const Result result = runTool({"--verify", rig.dir.path().string()});
        EXPECT_EQ(result.status, 1);
        for (const std::string& text : c.said)
            EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << result.err;
        EXPECT_NE(result.err.find("не в порядке"), std::string::npos) << result.err;
        EXPECT_EQ(snapshot(rig.at(files::Sh)), damaged);
    }
}

// Two kinds of trouble: a log that can still be unsealed is printed with a warning, one that
// cannot be read gives the reason alone. Status is 1 either way, since printLog() returns 0 only
// without findings.
TEST(VarnelInitCommands, PrintLogSaysWhatIsWrongWithTheLog)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string said;
        bool printed; // the lines still come out
    };
    // Byte 9 is in the second block, bytes 8 to 15, while "second line" starts at byte 23, after
    // 21 characters and CR LF. The damage does not reach it, so it still comes out.
    const Case cases[] = {
        {"a changed block", [](const fs::path& dir) { flipByte(dir / files::WarnSealed, 9); },
         "Sh/WarnZ: не совпадает со своей подписью", true},
        {"no signature", [](const fs::path& dir) { fs::remove(dir / files::WarnSignature); },
         "Sh/warnS: нет файла подписи", true},
        {"no sealed log", [](const fs::path& dir) { fs::remove(dir / files::WarnSealed); },
         "Sh/WarnZ: нет запечатанного журнала", false},
        {"no key", [](const fs::path& dir) { fs::remove(dir / files::Key); },
         "Sh/key: нет файла ключа", false},
        // The working form is read from the plain log, which is never followed nor waited on.
        {"a link in place of the live log",
         [](const fs::path& dir) {
             // The sealed log has to go first, since its absence is what sends the command to the
             // plain one.
             fs::remove(dir / files::WarnSealed);
             // The target holds the very words the test looks for, so a followed link would show
             // up in the output.
             writeFile(dir / "elsewhere.txt", "second line\r\n");
             fs::create_symlink(dir / "elsewhere.txt", dir / files::Warn);
         },
         "Sh/Warn.txt: на месте файла стоит символическая ссылка", false},
        {"a FIFO in place of the live log",
         [](const fs::path& dir) {
             // A reader that simply opened this FIFO would hang here, as nobody writes to it.
             fs::remove(dir / files::WarnSealed);
             ::mkfifo((dir / files::Warn).c_str(), 0600);
         },
         "Sh/Warn.txt: это не обычный файл", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        sealLog(rig.dir.path(), "first line of the log\r\nsecond line\r\n");
        c.damage(rig.dir.path());
        const Result result = runTool({"--print-log", rig.dir.path().string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        // Compares two truth values, so the case fails both when expected lines are missing and
        // when lines appear that should not.
        EXPECT_EQ(result.out.find("second line") != std::string::npos, c.printed) << result.out;
    }
}

// Follows the reset through to its use: the command's own output, the sealed files it left, then a
// shell started on them that must know the new password and find both log lines.
TEST(VarnelInitCommands, ResetAdminGivesAPasswordTheShellAcceptsAndSaysSoInTheLog)
{
    ShellRig rig;
    // An earlier line shows that the reset adds to the log instead of starting a new one.
    sealLog(rig.dir.path(), kEarlierLine + "\r\n");
    const Result result =
        runTool({"--reset-admin", rig.dir.path().string()}, std::string(kNewPassword) + "\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The journal matched its signature, so there is no finding to report; the test after next has
    // the opposite case.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find(kNewPassword), std::string::npos) << "never printed";
    // The reset must end with the sealed set alone, with no plain or temporary file beside it.
    EXPECT_EQ(testing_support::folderEntries(rig.at(files::Sh)), testing_support::kAtRestFiles);
    EXPECT_EQ(runTool({"--verify", rig.dir.path().string()}).status, 0);

    // Sealed in memory, the log is byte for byte what sealing its text as a file gives.
    const std::string sealedLog = readFile(rig.at(files::WarnSealed));
    const std::string signature = readFile(rig.at(files::WarnSignature));
    // Comes after the two reads above, because the closing shell seals the log again. Read later,
    // the bytes would be the shell's and not those of the reset.
    const ShellView view = startAndClose(rig);
    {
        TempDir work;
        // Rebuilds the log from the lines the shell read, giving back the CR LF they are stored
        // with.
        std::string text;
        for (const std::string& line : view.warnLines)
            text += line + "\r\n";
        writeFile(work / "log", text);
        const std::int64_t key = rigKey();
        // The same key, chain and text give the same bytes, which is what makes an exact
        // comparison possible.
        cipher::seal(key, varnel::kShellChain, work / "log", work / "sealed", work / "signature");
        EXPECT_EQ(readFile(work / "sealed"), sealedLog);
        EXPECT_EQ(readFile(work / "signature"), signature);
    }
    EXPECT_EQ(view.adminPassword, kNewPassword);
    // Two lines, the earlier one and that of the reset: the shell's start-up had nothing to add.
    ASSERT_EQ(view.warnLines.size(), 2u);
    EXPECT_EQ(view.warnLines[0], kEarlierLine);
    EXPECT_TRUE(view.warnLines[1].ends_with(kResetLine)) << view.warnLines[1];
    EXPECT_TRUE(view.warnLines[1].ends_with("--reset-admin")) << "no blank at its end";
    EXPECT_EQ(linesWith(view.warnLines, kMismatchLine), 0) << "the journal was signed anew";
    EXPECT_EQ(testing_support::folderEntries(rig.at(files::Sh)), testing_support::kAtRestFiles);
}

// Four characters, twenty-one, and an input that ends without a line. The first two fail the
// length check and the last gives no password at all, yet both ways out of resetAdmin() must say
// that nothing was changed.
TEST(VarnelInitCommands, ResetAdminRefusesAPasswordOfTheWrongLengthAndChangesNothing)
{
    for (const std::string& input :
         {std::string("abcd\n"), std::string(21, 'x') + "\n", std::string()}) {
        SCOPED_TRACE(input);
        ShellRig rig;
        const auto before = snapshot(rig.at(files::Sh));
        const Result result = runTool({"--reset-admin", rig.dir.path().string()}, input);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("ничего не изменено"), std::string::npos) << result.err;
        EXPECT_EQ(snapshot(rig.at(files::Sh)), before);
    }
}

// A journal changed behind the shell's back keeps its evidence: the reset writes the line the
// shell's start-up writes for it, and only then signs the journal anew.
TEST(VarnelInitCommands, ResetAdminRecordsAJournalThatDidNotMatchItsSignature)
{
    // The signature is damaged and not the journal, so the journal still unseals and the reset can
    // go through.
    ShellRig rig;
    flipByte(rig.at(files::JournalSignature), 0);
    const Result result =
        runTool({"--reset-admin", rig.dir.path().string()}, std::string(kNewPassword) + "\n");
    // A mismatch is reported but does not stop the reset: status 0 together with a finding on
    // standard error.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("не совпадал с сохранённой подписью"), std::string::npos)
        << result.err;

    const ShellView view = startAndClose(rig);
    EXPECT_EQ(view.adminPassword, kNewPassword);
    // The rig's log was empty, so both lines come from the reset, the mismatch first. Had the
    // journal not been signed anew, the shell's start-up would have added a third.
    ASSERT_EQ(view.warnLines.size(), 2u);
    EXPECT_TRUE(view.warnLines[0].ends_with(kMismatchLine)) << view.warnLines[0];
    EXPECT_TRUE(view.warnLines[1].ends_with(kResetLine)) << view.warnLines[1];
}

// The reset rewrites sealed files, so it must refuse before the first write when one cannot be
// unsealed or replaced. The password is valid throughout, which leaves the folder as the reason
// for status 1.
TEST(VarnelInitCommands, ResetAdminRefusesWhatItCannotUnsealAndChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string said;
    };
    // The signature cases concern files that the reset replaces: something other than a regular
    // file in that place is named and left standing.
    const Case cases[] = {
        {"another key",
         [](const fs::path& dir) { writeFile(dir / files::Key, "876543210876543\r\n"); },
         "Sh/JournalsZ: не расшифровывается ключом папки"},
        {"no sealed journal", [](const fs::path& dir) { fs::remove(dir / files::JournalSealed); },
         "Sh/JournalsZ: нет запечатанного файла"},
        {"no sealed log", [](const fs::path& dir) { fs::remove(dir / files::WarnSealed); },
         "Sh/WarnZ: нет запечатанного файла"},
        {"no key", [](const fs::path& dir) { fs::remove(dir / files::Key); },
         "Sh/key: нет файла ключа"},
        {"the working form",
         [](const fs::path& dir) {
             // Without the sealed journal and with a plain one present, the folder looks like an
             // unfinished run, which gets its own message instead of "no sealed file".
             fs::remove(dir / files::JournalSealed);
             writeFile(dir / files::Journal, "<Journals>\r\n");
         },
         "в рабочем виде"},
        {"a FIFO in place of the log's signature",
         [](const fs::path& dir) {
             fs::remove(dir / files::WarnSignature);
             ::mkfifo((dir / files::WarnSignature).c_str(), 0600);
         },
         "Sh/warnS: на месте файла стоит именованный канал (FIFO): команда заменяет этот файл"},
        {"a folder in place of the journal's signature",
         [](const fs::path& dir) {
             // The file must go before a folder can take its name.
             fs::remove(dir / files::JournalSignature);
             fs::create_directory(dir / files::JournalSignature);
         },
         "Sh/JournalsS: на месте файла стоит папка: команда заменяет этот файл"},
        {"a FIFO in place of the plain journal",
         [](const fs::path& dir) {
             // Same start as the working form, but the plain name is held by a FIFO, so the reset
             // must name it and not try to read it.
             fs::remove(dir / files::JournalSealed);
             ::mkfifo((dir / files::Journal).c_str(), 0600);
         },
         "Sh/Journals.xml: на месте открытого файла стоит именованный канал (FIFO)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        c.damage(rig.dir.path());
        // Taken after the damage, so it also shows that the reset put nothing back.
        const auto before = snapshot(rig.at(files::Sh));
        const Result result =
            runTool({"--reset-admin", rig.dir.path().string()}, std::string(kNewPassword) + "\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_EQ(snapshot(rig.at(files::Sh)), before);
    }
}

// While the reset waits for the password it holds the folder; killed there, it leaves the folder
// as it was, with no plain file.
TEST(VarnelInitCommands, AResetWaitingForThePasswordHoldsTheFolderAndAKillLeavesItWhole)
{
    ShellRig rig;
    const auto before = snapshot(rig.at(files::Sh));
    // Needs the built program on a terminal: with piped input the password would be read at once,
    // leaving no moment at which the command waits and holds the folder.
    const auto [master, pid] = testing_support::startOnTerminal(
        testing_support::kVarnelInit, {"--reset-admin", rig.dir.path().string()});
    // The prompt is the signal to go on. resetAdmin() takes the folder before it asks, so once the
    // text is seen the lock is held, with no need for a delay. The loop also ends when the program
    // closes the terminal, and the check after it then shows what was printed.
    std::string seen;
    char c;
    while (seen.find("Пароль администратора") == std::string::npos && ::read(master, &c, 1) == 1)
        seen += c;
    ASSERT_NE(seen.find("Пароль администратора"), std::string::npos) << seen;

    // A refused start is no exception here: the shell reports it through startRefused() and a
    // single message.
    rig.start();
    EXPECT_TRUE(rig.shell.startRefused()) << "no shell starts while the reset holds the folder";
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    EXPECT_NE(rig.messages.messages[0].find("сейчас работает команда varnel-init"),
              std::string::npos)
        << "the shell says who holds the folder: " << rig.messages.messages[0];
    // The message differs from the one for a running shell, so the lock's holder can be told apart
    // as a command.
    const Result other = runTool({"--verify", rig.dir.path().string()});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("сейчас работает другая команда varnel-init"), std::string::npos)
        << other.err;

    ::kill(pid, SIGTERM);
    // Waits for the process to end, giving 128 + 15 = 143. Its hold on the folder ends with it, so
    // the checks below must not come earlier.
    EXPECT_EQ(exitStatus(pid), 128 + SIGTERM);
    ::close(master);
    EXPECT_FALSE(hasPlainServiceFile(rig.dir.path()));
    // Not const, because operator[] inserts an empty text for a missing name; a file that
    // disappeared then fails the comparison instead of being skipped.
    auto after = snapshot(rig.at(files::Sh));
    // Goes through the earlier names alone, so an additional entry does not fail here; plain
    // service files are ruled out by the check above.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after[name], bytes) << name;
    // Shows two things at once: the killed command no longer holds the folder, and its sealed
    // files still verify.
    EXPECT_EQ(runTool({"--verify", rig.dir.path().string()}).status, 0);
}
