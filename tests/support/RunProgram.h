// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ArgVector.h"

extern char** environ;

namespace testing_support {

// What a program run in a process of its own gave back.
struct ProgramRun {
    int status = -1; // the exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `folder`, without a display (DISPLAY and WAYLAND_DISPLAY taken
// away), with HOME set to `home` and XDG_CONFIG_HOME to `config` (unset when empty), stdin from
// /dev/null, and waits for it.
inline ProgramRun runProgram(const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& folder, const std::filesystem::path& home,
                             const std::filesystem::path& config = {})
{
    const std::filesystem::path outFile = home / ".run-out";
    const std::filesystem::path errFile = home / ".run-err";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("HOME=") || entry.starts_with("XDG_CONFIG_HOME=") ||
            entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    if (!config.empty())
        env.push_back("XDG_CONFIG_HOME=" + config.string());
    std::vector<char*> envp = argvOf(env);
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = argvOf(all);

    const std::string cwd = folder.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    ProgramRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    run.out = slurp(outFile);
    run.err = slurp(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return run;
}

} // namespace testing_support
