// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's command line, through the built program: a bad one ends the program at once with
// a message and status 2, before any window or file is touched.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ArgVector.h"
#include "OptionRows.h"
#include "TempDir.h"
#include "runtime/SettingsFile.h"
#include "runtime/Version.h"
#include "shell/StartFolder.h"

namespace {

// Starts the built program as a child process with a prepared working folder, settings folder and
// display setting, then judges it by its exit status and its text. Both output streams go through
// one pipe into a Result, so a check for a message need not know which stream carried it. The two
// tests feed tables of command lines to the same runner and look at the folders only after the
// last run, when a file left by an earlier case would still show.
const std::string kProgram = std::string(BIN_DIR) + "/varnel";

struct Result {
    // A process ends with 0 to 255, so -1 cannot be mistaken for a real status.
    int status = -1;
    std::string output; // standard output and error together
};

// Runs the program in `cwd` with its settings in `config`, on the offscreen platform, or with no
// display at all. With `until`, the program is killed once its output holds that text (it then
// waits in a box that nobody closes), or after half a minute without it.
Result runProgram(std::vector<std::string> args, const std::string& cwd, const std::string& config,
                  bool display = true, const std::string& until = {})
{
    args.insert(args.begin(), kProgram);
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        if (display) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                ::unsetenv(name);
        }
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<char*> argv = testing_support::argvOf(args);
        ::execv(kProgram.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Result result;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (!until.empty()) {
            if (result.output.find(until) != std::string::npos ||
                std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                break;
            }
            pollfd ready{out[0], POLLIN, 0};
            if (::poll(&ready, 1, 1000) == 0)
                continue;
        }
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(VarnelCommandLine, ABadCommandLineEndsAtOnceWithAMessage)
{
    testing_support::TempDir dir;
    const std::string cwd = (dir / "cwd").string();
    const std::string config = (dir / "config").string();
    std::filesystem::create_directories(cwd);
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(dir / "other");
    const std::string missing = (dir / "missing").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{missing}, 2, "varnel: папка " + missing + " не существует."},
        {{cwd, (dir / "other").string()}, 2, "лишний аргумент"},
        {{"--frobnicate"}, 2, "неизвестный параметр --frobnicate"},
        {{"--help"}, 0, "Использование: varnel [ПАПКА]"},
        // Behind "--" a folder may be called --help: no help, the folder is looked for.
        {{"--", "--help"}, 2, "varnel: папка --help не существует."},
    };
    for (const Case& c : cases) {
        const Result result = runProgram(c.args, cwd, config);
        EXPECT_EQ(result.status, c.status) << c.args.front() << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        // The --help case is left out here because its own expected text is already the usage
        // line.
        if (c.status == 2) {
            EXPECT_NE(result.output.find("Использование: varnel [ПАПКА]"), std::string::npos)
                << result.output;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "nothing written in the current folder";
    EXPECT_TRUE(std::filesystem::is_empty(config)) << "no settings file written";
}

// Without any display, where making the toolkit's application would abort the program.
TEST(VarnelCommandLine, HelpAndVersionNeedNoDisplay)
{
    testing_support::TempDir dir;
    const std::string cwd = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        std::string printed; // the whole output, or its beginning
        bool whole;
    };
    const Case cases[] = {
        {{"--version"}, "varnel " + std::string(runtime::suiteVersion()) + "\n", true},
        {{"--help"}, "Использование: varnel [ПАПКА]\n", false},
        {{"-h"}, "Использование: varnel [ПАПКА]\n", false},
        {{cwd, "--version"}, "varnel " + std::string(runtime::suiteVersion()) + "\n", true},
        {{"-platform", "offscreen", "--help"}, "Использование: varnel [ПАПКА]\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result result = runProgram(c.args, cwd, (dir / "config").string(), false);
        EXPECT_EQ(result.status, 0) << result.output;
        if (c.whole)
            EXPECT_EQ(result.output, c.printed);
        else
            EXPECT_TRUE(result.output.starts_with(c.printed)) << result.output;
    }
    const Result help = runProgram({"--help"}, cwd, (dir / "config").string(), false);
    for (const char* word : {"--version", "Folder", "varnel-init"})
        EXPECT_NE(help.output.find(word), std::string::npos) << word;
    testing_support::expectRowsInHelpAndManualPages(varnel::commandLineOptions(), help.output,
                                                    "varnel");
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "nothing written in the current folder";
}

// A command line wrong in its words is the usage error without any display too, before the
// toolkit would abort the program; the toolkit's own options are no error of the shell's.
TEST(VarnelCommandLine, AWrongCommandLineIsTheUsageErrorWithoutADisplay)
{
    testing_support::TempDir dir;
    const std::string cwd = dir.path().string();
    const std::string config = (dir / "config").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--bogus"}, "varnel: неизвестный параметр --bogus."},
        {{"-x", cwd}, "varnel: неизвестный параметр -x."},
        {{cwd, cwd}, "varnel: лишний аргумент " + cwd},
        {{"-style", "fusion", "--bogus"}, "varnel: неизвестный параметр --bogus."},
        {{"--platform=offscreen", cwd, "--", "-y"}, "varnel: лишний аргумент -y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Result result = runProgram(c.args, cwd, config, false);
        EXPECT_EQ(result.status, 2) << result.output;
        EXPECT_TRUE(result.output.starts_with(c.says)) << result.output;
        EXPECT_NE(result.output.find("Использование: varnel [ПАПКА]"), std::string::npos)
            << result.output;
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "nothing written in the current folder";

    // With a display, the toolkit's options go to the toolkit, and the folder is the shell's.
    const std::string missing = (dir / "missing").string();
    const Result result = runProgram({"-platform", "offscreen", missing}, cwd, config);
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find("varnel: папка " + missing + " не существует."), std::string::npos)
        << result.output;
}

// A settings file that is a FIFO, a link or a folder, or an angle that is no angle: the program
// says so and names the file at once, never waits on the FIFO, and touches no folder.
TEST(VarnelCommandLine, ASettingsFileItMustNotReadOrABadAngleIsSaidAtOnce)
{
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path& file);
        std::string before; // the text before the file's name
        std::string says;   // after it
    } cases[] = {
        {"a FIFO",
         [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "varnel: File access denied.\nФайл: ", " — чтение настроек."},
        {"a link",
         [](const std::filesystem::path& file) {
             testing_support::writeFile(file.string() + ".real", "SecretAngle=1\n");
             std::filesystem::create_symlink(file.string() + ".real", file);
         },
         "varnel: File access denied.\nФайл: ", " — чтение настроек."},
        {"a bad angle",
         [](const std::filesystem::path& file) {
             testing_support::writeFile(file, "[General]\nSecretAngle=0,7,1\n");
         },
         "varnel: Запись SecretAngle в файле настроек ", " не является углом"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const std::string cwd = (dir / "cwd").string();
        std::filesystem::create_directories(cwd);
        std::filesystem::create_directories(dir / "config" / "varnel");
        const std::filesystem::path file = dir / "config" / "varnel" / "settings.ini";
        c.make(file);
        const std::string says = c.before + file.string() + c.says;
        const Result result = runProgram({}, cwd, (dir / "config").string(), true, says);
        EXPECT_NE(result.output.find(says), std::string::npos) << result.output;
        EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "nothing written in the current folder";
    }
}

} // namespace
