// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A command-line program run in a child process with a text on its standard input, for the tests
// of the programs' command lines.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ArgVector.h"
#include "TempDir.h"

namespace testing_support {

// Waits for the child `pid`: its exit status, or 128 plus the signal that ended it.
inline int exitStatus(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Everything that can be read from `fd` until its end (or an error other than EINTR).
inline std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// A program started in a child process on a new pseudo-terminal of its own, as a person runs it
// from a terminal: its standard input, output and error are the terminal, whose other side
// `master` the test reads and types into.
struct TerminalRun {
    int master = -1;
    pid_t pid = -1;
};

inline TerminalRun startOnTerminal(const std::string& program, std::vector<std::string> args)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const std::string slave = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(master);
        args.insert(args.begin(), program);
        auto argv = argvOf(args);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return {master, pid};
}

// What a piped run gave back.
struct PipedRun {
    int status = -1;
    std::string out; // the standard output; with ErrorOutput::WithOutput, the errors too
    std::string err; // the standard error, with ErrorOutput::Apart
};

enum class ErrorOutput {
    WithOutput, // standard error goes into the same pipe as standard output
    Apart,      // standard error goes to a file of its own, so a long output never waits on it
};

// Runs `program` with `args` (without the program's own name) and `input` on its standard input.
inline PipedRun runPiped(const std::string& program, std::vector<std::string> args,
                         const std::string& input, ErrorOutput errors)
{
    args.insert(args.begin(), program);
    char errName[] = "/tmp/piped-run-err-XXXXXX";
    const int errFd = errors == ErrorOutput::Apart ? ::mkstemp(errName) : -1;
    int in[2], out[2];
    if ((errors == ErrorOutput::Apart && errFd < 0) || ::pipe(in) != 0 || ::pipe(out) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(errors == ErrorOutput::Apart ? errFd : out[1], 2);
        ::close(in[1]);
        ::close(out[0]);
        auto argv = argvOf(args);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // A program that refuses at once exits without reading its input: the write then fails with
    // EPIPE instead of ending the test with SIGPIPE. Set after the fork, so the program itself
    // starts with the default disposition.
    std::signal(SIGPIPE, SIG_IGN);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    PipedRun result;
    result.out = readAll(out[0]);
    ::close(out[0]);
    result.status = exitStatus(pid);
    if (errors == ErrorOutput::Apart) {
        result.err = readFile(errName);
        ::close(errFd);
        ::unlink(errName);
    }
    return result;
}

// The built varnel-init.
inline const std::string kVarnelInit = std::string(BIN_DIR) + "/varnel-init";

// Runs of the built varnel-init with a text on its standard input and its standard error where
// `errors` says; a test file makes one and calls it with the tool's arguments.
struct VarnelInitRun {
    ErrorOutput errors;

    PipedRun operator()(std::vector<std::string> args, const std::string& input = "") const
    {
        return runPiped(kVarnelInit, std::move(args), input, errors);
    }
};

} // namespace testing_support
