// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "runtime/FileReplacement.h"
#include "runtime/Process.h"

namespace {

// What a child process that forbade its core dumps reports, and how it ended.
struct Outcome {
    bool dumpable = true;
    rlim_t soft = RLIM_INFINITY;
    rlim_t hard = RLIM_INFINITY;
    bool coreDumped = true;
    int signal = 0;
    bool replaced = false; // a file replacement still works as in any process
};

// Runs a child that first allows core dumps as far as it may, then forbids them, then reports and
// dies of `death`, in `folder` (where a core file named "core" would land).
Outcome forbidThenDie(int death, const std::filesystem::path& folder)
{
    int report[2];
    if (::pipe(report) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(2);
        struct rlimit allowed {};
        ::getrlimit(RLIMIT_CORE, &allowed);
        allowed.rlim_cur = allowed.rlim_max;
        ::setrlimit(RLIMIT_CORE, &allowed);
        runtime::forbidCoreDumps();
        Outcome seen;
        seen.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
        struct rlimit now {};
        ::getrlimit(RLIMIT_CORE, &now);
        seen.soft = now.rlim_cur;
        seen.hard = now.rlim_max;
        try {
            runtime::replaceFile("notes.txt", "new");
            seen.replaced = true;
        } catch (...) {
        }
        // Only the replaced file: the work file was made and named under its proper name.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
            ++entries;
        seen.replaced = seen.replaced && entries == 1;
        std::filesystem::remove("notes.txt");
        (void)!::write(report[1], &seen, sizeof seen);
        ::close(report[1]);
        // Default dispositions: the signals that dump a core.
        std::signal(death, SIG_DFL);
        ::raise(death);
        ::_exit(3);
    }
    ::close(report[1]);
    Outcome seen;
    const bool reported = ::read(report[0], &seen, sizeof seen) == sizeof seen;
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!reported)
        return {};
    seen.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
    seen.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return seen;
}

TEST(Process, NoCoreDumpOfTheMemoryWhateverTheSignal)
{
    for (const int death : {SIGQUIT, SIGABRT, SIGSEGV}) {
        SCOPED_TRACE(death);
        testing_support::TempDir dir;
        const Outcome seen = forbidThenDie(death, dir.path());
        EXPECT_EQ(seen.dumpable, !runtime::kForbidsAttaching);
        EXPECT_EQ(seen.soft, 0u);
        EXPECT_EQ(seen.hard, 0u) << "the limit cannot be raised again";
        EXPECT_EQ(seen.signal, death);
        EXPECT_TRUE(seen.replaced);
        EXPECT_FALSE(seen.coreDumped);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no core file";
    }
}

} // namespace
