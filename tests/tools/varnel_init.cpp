// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "InitRun.h"
#include "PipedRun.h"
#include "ShellRig.h"
#include "runtime/Clock.h"
#include "runtime/FolderLock.h"
#include "runtime/TextFile.h"
#include "shell/FolderTexts.h"
#include "shell/Provisioning.h"
#include "shell/Shell.h"

namespace fs = std::filesystem;
using testing_support::folderEntries;
using testing_support::kAtRestFiles;
using testing_support::readFile;
using testing_support::ShellRig;
using testing_support::TempDir;
using testing_support::writeFile;
namespace files = varnel::files;
using testing_support::exitStatus;
using testing_support::readAll;

namespace {

// The tool's standard output and error come together in `out`.
using Result = testing_support::PipedRun;
const testing_support::VarnelInitInProcess runTool{testing_support::ErrorOutput::WithOutput};
// The built program, where what is checked is the program's own place.
const testing_support::VarnelInitRun runBuiltTool{testing_support::ErrorOutput::WithOutput};

// Reads the terminal's output until a password prompt has come (or the terminal closes): the
// tool turns the echo off, flushing what was typed ahead, only once it asks.
std::string readUntilPrompt(int master)
{
    std::string seen;
    char c;
    while (!seen.ends_with("): ") && !seen.ends_with("пароль: ") && ::read(master, &c, 1) == 1)
        seen += c;
    return seen;
}

// Runs the tool on a terminal, typing each line of `typed` after the next password prompt.
Result runOnTerminal(const std::string& dir, const std::vector<std::string>& typed)
{
    const auto [master, pid] =
        testing_support::startOnTerminal(testing_support::kVarnelInit, {dir});
    Result result;
    for (const std::string& line : typed) {
        result.out += readUntilPrompt(master);
        const std::string withEnd = line + "\n";
        (void)!::write(master, withEnd.data(), withEnd.size());
    }
    result.out += readAll(master); // ends with EIO once the tool has closed the terminal
    ::close(master);
    result.status = exitStatus(pid);
    return result;
}

// Starts the shell on the folder and hands back its journal and log, then shuts it down.
struct FirstRun {
    std::string adminPassword;
    std::vector<std::string> warnLines;
    std::vector<std::string> questions;
};

FirstRun startShell(const fs::path& dir)
{
    // The shell is built on references to these objects, so they are declared before it and
    // destroyed after it.
    testing_support::FakeShellUi ui;
    testing_support::ManualQuestionTimer timer;
    runtime::FileClock clock(dir);
    testing_support::ScriptedRandom random;
    testing_support::RecordingMessages messages;
    varnel::Shell shell(ui, timer, testing_support::shellServices(clock, random, messages, dir));
    shell.FormCreate();
    FirstRun run;
    // Everything is read between FormCreate and FormClose: the plain log and question file exist
    // just during a run, and shutdown puts the sealed forms in their place.
    run.adminPassword = shell.state().XMLDocument1.password(varnel::kAdminSlot);
    runtime::TextReader log = runtime::TextReader::open(dir / files::Warn);
    while (!log.eof())
        run.warnLines.push_back(log.readLine());
    log.close();
    runtime::TextReader quest = runtime::TextReader::open(dir / files::Quest);
    while (!quest.eof())
        run.questions.push_back(quest.readLine());
    quest.close();
    shell.FormClose();
    return run;
}

// A key file is 15 digits from 0 to 8 and CR LF, 17 bytes in all: "123456780123456\r\n" passes,
// while "4711\r\n" fails by its length and a 9 anywhere fails by its digit.
bool isKeyFile(const std::string& text)
{
    if (text.size() != 17 || !text.ends_with("\r\n"))
        return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (text[i] < '0' || text[i] > '8')
            return false;
    return true;
}

} // namespace

TEST(VarnelInit, APipedPasswordProvisionsAFolderThatStartsClean)
{
    TempDir dir;
    const auto target = dir / "work";
    const Result result = runTool({target.string()}, "Secret-42\n");
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("Служебная папка подготовлена"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Secret-42"), std::string::npos) << "the password is never printed";
    EXPECT_NE(result.out.find(" " + target.string() + "\n"), std::string::npos)
        << "the command that starts the shell there: " << result.out;
    EXPECT_NE(result.out.find("Folder=" + target.string() + " "), std::string::npos) << result.out;

    EXPECT_EQ(folderEntries(target / files::Sh), kAtRestFiles);
    for (const char* folder : varnel::kWorkingFolders)
        EXPECT_TRUE(fs::is_directory(target / folder)) << folder;
    EXPECT_TRUE(isKeyFile(readFile(target / files::Key))) << readFile(target / files::Key);

    const FirstRun run = startShell(target);
    EXPECT_EQ(run.adminPassword, "Secret-42");
    EXPECT_TRUE(run.warnLines.empty()) << "no signature mismatch, no key rotation";
    ASSERT_GE(run.questions.size(), 21u);
    EXPECT_EQ(std::stoi(run.questions[0]), static_cast<int>(varnel::defaultQuestions().size()) + 1);
    EXPECT_EQ(run.questions[1], varnel::defaultQuestions()[0]);
    EXPECT_EQ(folderEntries(target / files::Sh), kAtRestFiles);
}

TEST(VarnelInit, RefusesAFolderThatAlreadyHasAServiceFolder)
{
    TempDir dir;
    fs::create_directory(dir / "Sh");
    // Any recognisable bytes will do: the test compares them afterwards to see that the refusal
    // did not replace the key.
    writeFile(dir / "Sh/key", "4711\r\n");
    const Result result = runTool({dir.path().string()}, "Secret-42\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("уже существует"), std::string::npos) << result.out;
    EXPECT_EQ(folderEntries(dir / "Sh"), (std::set<std::string>{"key"}));
    EXPECT_EQ(readFile(dir / "Sh/key"), "4711\r\n");
    // The working folders are not made either, so the refusal comes before anything is created.
    EXPECT_FALSE(fs::exists(dir / "A"));
}

// Whatever stands in the way of a new folder is found before anything is made and named in the
// refusal; the folder is left as it was, and once the cause is gone the next run provisions it.
TEST(VarnelInit, WhatStandsInTheWayIsNamedBeforeAnythingIsMade)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> block;
        std::string dirInArgs; // relative to the folder of the case
        std::vector<std::string> extraArgs;
        std::string said; // {dir} stands for the folder of the case
        std::function<void(const fs::path& dir)> unblock;
    };
    const Case cases[] = {
        {"B is a file",
         [](const fs::path& d) { writeFile(d / "work/B", "my notes"); },
         "work",
         {},
         "Рабочая папка B не создана: на месте {dir}/work/B стоит файл.",
         [](const fs::path& d) { fs::remove(d / "work/B"); }},
        {"E is a FIFO",
         [](const fs::path& d) { ::mkfifo((d / "work/E").c_str(), 0600); },
         "work",
         {},
         "на месте {dir}/work/E стоит именованный канал (FIFO).",
         [](const fs::path& d) { fs::remove(d / "work/E"); }},
        {"C is a link that leads nowhere",
         [](const fs::path& d) { fs::create_symlink(d / "gone", d / "work/C"); },
         "work",
         {},
         "на месте {dir}/work/C стоит символическая ссылка, которая никуда не ведёт.",
         [](const fs::path& d) { fs::create_directory(d / "gone"); }},
        {"Sh is a file",
         [](const fs::path& d) { writeFile(d / "work/Sh", "x"); },
         "work",
         {},
         "Служебная папка не создана: на месте {dir}/work/Sh стоит файл.",
         [](const fs::path& d) { fs::remove(d / "work/Sh"); }},
        {"Sh is a link to a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "elsewhere");
             fs::create_symlink(d / "elsewhere", d / "work/Sh");
         },
         "work",
         {},
         varnel::symlinkedServiceFolderText("{dir}/work/Sh"),
         [](const fs::path& d) { fs::remove(d / "work/Sh"); }},
        {"the folder is a file",
         [](const fs::path& d) { writeFile(d / "work/deep", "x"); },
         "work/deep",
         {},
         "Папка не подготовлена: {dir}/work/deep — файл, а не папка.",
         [](const fs::path& d) { fs::remove(d / "work/deep"); }},
        {"a parent of the folder is a file",
         [](const fs::path& d) { writeFile(d / "work/deep", "x"); },
         "work/deep/er",
         {},
         "Папка не подготовлена: {dir}/work/deep — файл, а не папка.",
         [](const fs::path& d) { fs::remove(d / "work/deep"); }},
        {"the questions are a FIFO that nobody writes to",
         [](const fs::path& d) { ::mkfifo((d / "questions").c_str(), 0600); },
         "work",
         {"--questions", "{dir}/questions"},
         "нет ни одного вопроса",
         [](const fs::path& d) {
             fs::remove(d / "questions");
             writeFile(d / "questions", "Город рождения?\n");
         }},
        {"the questions are a folder",
         [](const fs::path& d) { fs::create_directory(d / "questions"); },
         "work",
         {"--questions", "{dir}/questions"},
         "Файл вопросов {dir}/questions — не файл и не канал, а папка или устройство.",
         [](const fs::path& d) {
             fs::remove(d / "questions");
             writeFile(d / "questions", "Город рождения?\n");
         }},
        {"the questions are missing",
         [](const fs::path&) {},
         "work",
         {"--questions", "{dir}/questions"},
         "Файл вопросов {dir}/questions не найден.",
         [](const fs::path& d) { writeFile(d / "questions", "Город рождения?\n"); }},
    };
    const auto withDir = [](std::string text, const fs::path& dir) {
        for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
            text.replace(at, 5, dir.string());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "work");
        c.block(dir.path());
        std::vector<std::string> args{(dir / c.dirInArgs).string()};
        for (const std::string& arg : c.extraArgs)
            args.push_back(withDir(arg, dir.path()));
        const std::set<std::string> before = folderEntries(dir / "work");
        // No password comes: a run that asked for one first would say that none was given.
        ::alarm(60); // a run that hangs ends the test
        const Result refused = runTool(args, "");
        ::alarm(0);
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_NE(refused.out.find(withDir(c.said, dir.path())), std::string::npos) << refused.out;
        EXPECT_EQ(refused.out.find("I/O error"), std::string::npos) << refused.out;
        EXPECT_EQ(folderEntries(dir / "work"), before) << "nothing made";

        c.unblock(dir.path());
        const Result again = runTool(args, "Secret-42\n");
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(folderEntries(dir / c.dirInArgs / files::Sh), kAtRestFiles);
    }
}

TEST(VarnelInit, AcceptsOnlyPasswordsOfFiveToTwentyCharacters)
{
    struct Case {
        std::string input;
        bool accepted;
    };
    // The limits are tried from both sides, 4 and 5, then 20 and 21. The Cyrillic rows tell
    // letters from bytes: 20 letters take 40 bytes in UTF-8, and a count of bytes would refuse
    // them.
    const Case cases[] = {
        {"abcd\n", false},
        {"abcde\n", true},
        {std::string(20, 'x') + "\n", true},
        {std::string(21, 'x') + "\n", false},
        {"пароль\r\n", true},               // a CR LF line end is no character
        {"ПаролиПаролиПаролиПа\n", true},   // 20 letters, 40 bytes
        {"ПаролиПаролиПаролиПар\n", false}, // 21 letters
        {"", false},                        // no line at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // A fresh folder for each case: an accepted password leaves a service folder behind, and
        // the next run would be refused for that instead of its password.
        TempDir dir;
        const Result result = runTool({dir.path().string()}, c.input);
        EXPECT_EQ(result.status, c.accepted ? 0 : 1) << result.out;
        EXPECT_EQ(fs::exists(dir / "Sh"), c.accepted);
        // With no line at all a refusal is enough; the message about the length is expected where
        // a line was given.
        if (!c.accepted && !c.input.empty()) {
            EXPECT_NE(result.out.find("от 5 до 20 символов"), std::string::npos) << result.out;
        }
    }
}

TEST(VarnelInit, TakesTheQuestionsFromAFile)
{
    TempDir dir;
    writeFile(dir / "questions.txt", "Первый вопрос?\r\n\r\nВторой вопрос?\nТретий вопрос?");
    const std::string questions = (dir / "questions.txt").string();
    // The file as the next word, or after "=" with "--" before the folder.
    const std::vector<std::vector<std::string>> shapes = {
        {(dir / "work").string(), "--questions", questions},
        {"--questions=" + questions, "--", (dir / "work2").string()},
    };
    for (const std::vector<std::string>& args : shapes) {
        SCOPED_TRACE(args.front());
        const Result result = runTool(args, "Secret-42\n");
        ASSERT_EQ(result.status, 0) << result.out;
        const FirstRun run = startShell(args.back() == questions ? args.front() : args.back());
        ASSERT_GE(run.questions.size(), 4u);
        EXPECT_EQ(run.questions[0], "4");
        EXPECT_EQ(run.questions[1], "Первый вопрос?");
        EXPECT_EQ(run.questions[2], "Второй вопрос?");
        EXPECT_EQ(run.questions[3], "Третий вопрос?");
    }

    const Result missing = runTool(
        {(dir / "other").string(), "--questions", (dir / "none.txt").string()}, "Secret-42\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fs::exists(dir / "other" / "Sh"));
}

TEST(VarnelInit, WithoutAFolderShowsHowToUseIt)
{
    const Result result = runTool({}, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find("varnel-init"), std::string::npos);
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// On a terminal the password is asked twice without echo, and asked again, up to three times,
// when the two differ or its length is not allowed.
TEST(VarnelInit, OnATerminalAsksTwiceWithoutEchoAndAgainUpToThreeTimes)
{
    struct Case {
        const char* what;
        std::vector<std::string> typed;
        int status;
        const char* password; // the administrator's, when the folder was made
        int mismatches;
    };
    const Case cases[] = {
        {"the same twice", {"Tty-secret", "Tty-secret"}, 0, "Tty-secret", 0},
        {"a mismatch, then the same twice",
         {"Tty-secret", "Tty-other", "Tty-second", "Tty-second"},
         0,
         "Tty-second",
         1},
        {"too short, then the same twice", {"abc", "Tty-third", "Tty-third"}, 0, "Tty-third", 0},
        {"three mismatches",
         {"Tty-a-one", "Tty-a-two", "Tty-b-one", "Tty-b-two", "Tty-c-one", "Tty-c-two"},
         1,
         nullptr,
         3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path target = dir / ("folder" + std::to_string(++n));
        const Result result = runOnTerminal(target.string(), c.typed);
        EXPECT_EQ(result.status, c.status) << result.out;
        EXPECT_NE(result.out.find("Повторите пароль"), std::string::npos) << result.out;
        for (const std::string& typed : c.typed)
            EXPECT_EQ(result.out.find(typed), std::string::npos) << "without echo: " << result.out;
        EXPECT_EQ(occurrences(result.out, "пароли не совпадают"), c.mismatches) << result.out;
        EXPECT_EQ(result.out.find("не введён"), std::string::npos)
            << "a password was typed every time: " << result.out;
        if (c.password != nullptr) {
            EXPECT_EQ(startShell(target).adminPassword, c.password);
        } else {
            EXPECT_NE(result.out.find("3 попытки не удались"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("папка не подготовлена"), std::string::npos) << result.out;
            EXPECT_FALSE(fs::exists(target / "Sh"));
        }
    }
}

// The start command it prints works where it is printed: the shell's path, unless the name
// "varnel" on PATH is the shell beside the tool.
TEST(VarnelInit, PrintsAStartCommandThatFindsTheShell)
{
    const char* saved = std::getenv("PATH");
    const std::string original = saved != nullptr ? saved : "";
    const std::string bin = fs::path(BIN_DIR).lexically_normal().string();
    struct Case {
        std::string path;
        std::string command;
    };
    const Case cases[] = {
        {"/usr/bin:/bin", bin + "/varnel"},
        {bin + ":/usr/bin:/bin", "varnel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        const auto target = dir / "work";
        ::setenv("PATH", c.path.c_str(), 1);
        const Result result = runBuiltTool({target.string()}, "Secret-42\n");
        ::setenv("PATH", original.c_str(), 1);
        ASSERT_EQ(result.status, 0) << result.out;
        EXPECT_NE(result.out.find("\n  " + c.command + " " + target.string() + "\n"),
                  std::string::npos)
            << result.out;
    }
}

namespace {

varnel::ProvisionOptions provisionOptions(const std::string& password)
{
    return {password, testing_support::kQuestions, testing_support::kKeyDigits,
            testing_support::kProvisionedAt};
}

} // namespace

// Provisionings started at once on one folder: one of them makes the service folder, the others
// are refused, and nothing half-made or left over stays.
TEST(Provisioning, OfSeveralAtOnceExactlyOneMakesTheFolder)
{
    TempDir dir;
    // The pipe is a starting gate. Nobody writes to it; each child's read returns once no write
    // end is open any more, which is why a child first closes its own copy of go[1]. A copy left
    // open in a waiting child would keep them all waiting.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char any;
            (void)!::read(go[0], &any, 1); // all start together when the parent closes the pipe
            // No exception may leave the child, or it would go on with the rest of the test as a
            // second test process. The outcome travels as the exit status.
            try {
                varnel::provision(dir.path(), provisionOptions("password" + std::to_string(i)));
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    int made = 0;
    for (const pid_t pid : children)
        made += exitStatus(pid) == 0;
    EXPECT_EQ(made, 1);
    EXPECT_EQ(folderEntries(dir / files::Sh), kAtRestFiles);
    // The listing includes names that begin with a dot, so a leftover stage would show up here
    // too.
    EXPECT_EQ(folderEntries(dir.path()), (std::set<std::string>{"Sh", "A", "B", "C", "D", "E"}));
}

// What a killed provisioning left beside the folder holds a key: the next one takes it away, but
// never the stage of a provisioning that is still running, nor a folder of the person's that only
// has a name like a stage's.
TEST(Provisioning, ClearsTheStageOfAKilledRunAndKeepsALivingOne)
{
    TempDir dir;
    // Four lookalikes: `dead` bears the mark and is unlocked, `living` bears it and is locked,
    // `old` and `persons` have no mark. Just the first may go.
    const fs::path dead = dir / ".Sh.provisioning-Ab12Cd";
    const fs::path old = dir / ".Sh.provisioning";
    const fs::path living = dir / ".Sh.provisioning-Zz98Yy";
    const fs::path persons = dir / ".Sh.provisioning-Pe12Rs";
    for (const fs::path& stage : {dead, old, living, persons}) {
        fs::create_directory(stage);
        writeFile(stage / "key", "123456780123456\r\n");
    }
    // A stage as provisioning makes one: its owner's alone, with the sticky bit as its mark.
    for (const fs::path& stage : {dead, living})
        fs::permissions(stage, fs::perms::owner_all | fs::perms::sticky_bit);
    testing_support::HeldChild holder([&] {
        // Static, so that the lock outlives the lambda and is still held after it returns.
        static runtime::FolderLock lock;
        if (lock.tryLockFolder(living) != runtime::FolderLock::Outcome::Locked)
            throw std::runtime_error("not locked");
    });
    // Without the lock in place `living` would be no different from `dead`, and the checks below
    // would prove nothing.
    ASSERT_TRUE(holder.ok());
    varnel::provision(dir.path(), provisionOptions(testing_support::kAdminPassword));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(old / "key"));
    EXPECT_TRUE(fs::exists(living / "key"));
    EXPECT_TRUE(fs::exists(persons / "key")) << "a folder without the mark is the person's";
    EXPECT_EQ(folderEntries(dir / files::Sh), kAtRestFiles);
    // The comparison is exact: owner_all is 0700, and a sticky bit carried over from the stage
    // would make it 01700.
    EXPECT_EQ(fs::status(dir / files::Sh).permissions(), fs::perms::owner_all)
        << "in place the service folder bears no mark";
}
