// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's command line, through the built program: a bad one ends the program at once with
// a message and status 2, before any window or file is touched.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TempDir.h"

namespace {

const std::string kProgram = std::string(BIN_DIR) + "/varnel";

struct Result {
    int status = -1;
    std::string output; // standard output and error together
};

// Runs the program in `cwd` with its settings in `config`, on the offscreen platform.
Result runProgram(std::vector<std::string> args, const std::string& cwd, const std::string& config)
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
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(kProgram.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Result result;
    char buffer[4096];
    for (;;) {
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
    };
    for (const Case& c : cases) {
        const Result result = runProgram(c.args, cwd, config);
        EXPECT_EQ(result.status, c.status) << c.args.front() << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        if (c.status == 2) {
            EXPECT_NE(result.output.find("Использование: varnel [ПАПКА]"), std::string::npos)
                << result.output;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "nothing written in the current folder";
    EXPECT_TRUE(std::filesystem::is_empty(config)) << "no settings file written";
}

} // namespace
