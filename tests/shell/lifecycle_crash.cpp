// SPDX-License-Identifier: GPL-3.0-or-later
// A run of the shell core in a child process, killed with SIGKILL before its k-th file operation
// for every k of a whole run (start-up, work, shutdown); then the next start-up must find
// everything that the run had finished before it was killed.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ShellRig.h"

namespace fs = std::filesystem;
using testing_support::errorOf;
using testing_support::folderEntries;
using testing_support::kAtRestFiles;
using testing_support::kInRunFiles;
using testing_support::kRecovered;
using testing_support::ShellRig;
namespace files = varnel::files;

namespace {

// The file operations that move the service folder from one state to the next, and the writes of
// the files' contents. Counted only in the child, which kills itself before operation number
// g_killAt.
int g_killAt = 0;
int g_operations = 0;

void beforeOperation()
{
    if (g_killAt > 0 && ++g_operations == g_killAt)
        ::raise(SIGKILL);
    if (g_killAt < 0)
        ++g_operations;
}

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The executable's own definitions come first for the libraries too.
extern "C" int rename(const char* from, const char* to) noexcept
{
    beforeOperation();
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

extern "C" int remove(const char* path) noexcept
{
    beforeOperation();
    static const auto next = real<int (*)(const char*)>("remove");
    return next(path);
}

extern "C" int unlink(const char* path) noexcept
{
    beforeOperation();
    static const auto next = real<int (*)(const char*)>("unlink");
    return next(path);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    beforeOperation();
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, data, size);
}

extern "C" int fsync(int fd)
{
    beforeOperation();
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

namespace {

// What the child had finished, one letter per step, through a pipe.
enum Step : char { Started = 'S', Saved = 'J', Logged = 'L', Closed = 'C' };

struct ChildRun {
    std::string steps;
    int operations = 0; // counted when the child was not killed
    bool killed = false;
};

// The run: start-up, a registration saved, a log line, shutdown.
ChildRun runChild(ShellRig& rig, int killAt)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Straight to the system, so the marks are not counted as file operations.
        const auto mark = [&](char step) { (void)!::syscall(SYS_write, fds[1], &step, 1); };
        g_killAt = killAt == 0 ? -1 : killAt;
        g_operations = 0;
        try {
            rig.start();
            mark(Started);
            rig.registerUser(1, "crash", "secret1", "11000", {"a", "b", "c"});
            mark(Saved);
            rig.shell.state().WarnLog.writeLine("event of the killed run");
            mark(Logged);
            rig.close();
            mark(Closed);
        } catch (...) {
            ::_exit(3);
        }
        const int count = g_operations;
        (void)!::syscall(SYS_write, fds[1], "#", 1);
        (void)!::syscall(SYS_write, fds[1], &count, sizeof count);
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildRun run;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '#')
        run.steps += c;
    if (c == '#')
        (void)!::read(fds[0], &run.operations, sizeof run.operations);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!run.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        throw std::runtime_error("the child run failed");
    return run;
}

bool has(const std::string& steps, Step step)
{
    return steps.find(step) != std::string::npos;
}

// Kills the run at every file operation in turn; `clock` decides whether the start-up rotates
// the administrator key.
void killAtEveryOperation(runtime::DateTime clock)
{
    int total = 0;
    {
        ShellRig rig(clock);
        const ChildRun whole = runChild(rig, 0);
        ASSERT_EQ(whole.steps, "SJLC");
        total = whole.operations;
    }
    ASSERT_GT(total, 10);

    for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE("killed before file operation " + std::to_string(k) + " of " +
                     std::to_string(total));
        ShellRig rig(clock);
        rig.newKeys = {"111111111111111"};
        const ChildRun run = runChild(rig, k);
        ASSERT_TRUE(run.killed);
        rig.newKeys = {"222222222222222"};

        varnel::Shell next(rig.ui, rig.timer, rig.services());
        try {
            next.FormCreate();
        } catch (const std::exception& e) {
            FAIL() << "the next start-up failed: " << e.what() << " after steps '" << run.steps
                   << "'";
        }
        const varnel::Journal& journal = next.state().XMLDocument1;
        EXPECT_EQ(journal.password(varnel::kAdminSlot), testing_support::kAdminPassword)
            << "sealed and unsealed under the same key";
        if (has(run.steps, Saved)) {
            EXPECT_EQ(journal.login(1), "crash");
        }
        if (has(run.steps, Logged)) {
            EXPECT_EQ(rig.warnLinesWith("event of the killed run"), 1);
        }
        EXPECT_EQ(rig.questLines(), testing_support::questFileLines());
        const int recovered = rig.warnLinesWith(kRecovered);
        EXPECT_LE(recovered, 1);

        next.FormClose();
        EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);

        // And the run after that finds a sealed folder with nothing to take over.
        varnel::Shell third(rig.ui, rig.timer, rig.services());
        third.FormCreate();
        EXPECT_EQ(rig.warnLinesWith(kRecovered), recovered);
        EXPECT_EQ(third.state().XMLDocument1.login(1), journal.login(1));
        third.FormClose();
    }
}

} // namespace

TEST(Crash, KilledAtAnyMomentOfARunNothingFinishedIsLost)
{
    killAtEveryOperation(testing_support::kProvisionedAt + 1);
}

TEST(Crash, KilledAtAnyMomentOfARunThatReplacesTheKeyNothingFinishedIsLost)
{
    killAtEveryOperation(testing_support::kProvisionedAt + 11);
}
