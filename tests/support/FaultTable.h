// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one table of faults that every entry point which reads or writes a file is run over: a
// link to a victim file, a FIFO, a file that cannot be read and a file over its bound, each put in
// the place of one file the entry point reads or writes; and a kill at every counted file
// operation of a run. The test programs of the faults folder hold the entry points (the command
// lines in one program, each window in its own) and run these rows over them.
//
// Every row holds the same promises: the victim's bytes and mode never change, a FIFO never makes
// the program wait (a run is bounded, and one that is not over by then is killed and counts as a
// hang), and what the program refuses it refuses with a message.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ArgVector.h"
#include "TempDir.h"

extern char** environ;

namespace fault_table {

namespace fs = std::filesystem;

enum class Fault {
    Link,       // a symbolic link to the victim file
    Fifo,       // a named pipe that no one writes
    Unreadable, // a folder where a file is read or written: refused for root as for anyone
    Oversized,  // a regular file one byte over the bound of what is read there
};

inline const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::Link:
        return "a link to the victim";
    case Fault::Fifo:
        return "a FIFO";
    case Fault::Unreadable:
        return "a folder in place of the file";
    case Fault::Oversized:
        return "a file over its bound";
    }
    return "?";
}

// What a row expects of the entry point's exit.
enum class Expect {
    Refused, // a failure status and a message on the standard error (or in a box)
    Done,    // it works as without the fault (the fault is in a file it need not read)
    Either,  // either, as long as every promise of the table holds
};

// A file outside every folder the entry points work in, that a link planted by a row points at.
class Victim {
public:
    explicit Victim(const fs::path& path) : m_path(path)
    {
        testing_support::writeFile(m_path, kBytes);
        ::chmod(m_path.c_str(), kMode);
    }
    const fs::path& path() const { return m_path; }

    // Empty when the victim's bytes and mode are as they were made; else what changed.
    std::string changes() const
    {
        struct stat st {};
        if (::lstat(m_path.c_str(), &st) != 0)
            return "the victim is gone";
        if (!S_ISREG(st.st_mode))
            return "the victim is no longer a regular file";
        if ((st.st_mode & 07777) != kMode)
            return "the victim's mode changed to " + std::to_string(st.st_mode & 07777);
        if (testing_support::readFile(m_path) != kBytes)
            return "the victim's bytes changed";
        return {};
    }

    static constexpr const char* kBytes = "the victim's own bytes, which no run may touch\n";
    static constexpr mode_t kMode = 0644;

private:
    fs::path m_path;
};

// Puts `fault` in the place of `path` (whatever stood there is removed first). `oversized` is the
// content of an oversized file, the rows that use it give it.
inline void plant(Fault fault, const fs::path& path, const Victim& victim,
                  const std::string& oversized = {})
{
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(path.parent_path());
    switch (fault) {
    case Fault::Link:
        fs::create_symlink(victim.path(), path);
        break;
    case Fault::Fifo:
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo " + path.string());
        break;
    case Fault::Unreadable:
        fs::create_directory(path);
        break;
    case Fault::Oversized:
        testing_support::writeFile(path, oversized);
        break;
    }
}

// Every entry of `folder` and below, with its bytes (a link as "-> target", a FIFO or a folder by
// its kind), for the check that a refusal changed nothing.
inline std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        const fs::file_status status = fs::symlink_status(p);
        std::string content;
        if (fs::is_symlink(status)) {
            content = "-> " + fs::read_symlink(p).string();
        } else if (fs::is_regular_file(status)) {
            content = testing_support::readFile(p);
        } else if (fs::is_directory(status)) {
            content = "folder";
        } else {
            content = "other";
            if (fs::is_fifo(status))
                content = "fifo";
        }
        entries[p.lexically_relative(folder).string()] = content;
    }
    return entries;
}

// The names whose entries differ between two snapshots, for a message that fits on a line.
inline std::string changedEntries(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after)
{
    std::string names;
    for (const auto& [name, content] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            names += " -" + name;
        else if (it->second != content)
            names += " ~" + name;
    }
    for (const auto& [name, content] : after)
        if (!before.contains(name))
            names += " +" + name;
    return names;
}

// A built program's run in a process of its own.
struct Run {
    int status = -1;   // the exit status, or 128 plus the signal that ended it
    bool hung = false; // still running at the bound, and killed for it
    std::string out;
    std::string err;
    long operations = 0; // counted file operations, when run with the kill switch
};

struct Launch {
    fs::path program;
    std::vector<std::string> args;
    fs::path folder;            // where it starts
    fs::path home;              // HOME; its standard output and error go to files there
    fs::path config;            // XDG_CONFIG_HOME, unset when empty
    std::string input;          // its standard input
    std::optional<long> killAt; // run under the kill switch: 0 counts, N dies before the N-th
    std::chrono::seconds bound{20};
};

// The preloaded kill switch of the build, beside the test programs.
inline fs::path killSwitchModule()
{
    return fs::path(BIN_DIR) / "libkill_switch_preload.so";
}

// Runs `launch` without a display and waits for it, at most for its bound.
inline Run run(const Launch& launch)
{
    const fs::path inFile = launch.home / ".fault-in";
    const fs::path outFile = launch.home / ".fault-out";
    const fs::path errFile = launch.home / ".fault-err";
    const fs::path reportFile = launch.home / ".fault-report";
    fs::create_directories(launch.home);
    testing_support::writeFile(inFile, launch.input);
    std::vector<std::string> env;
    const auto dropped = [](const std::string& entry) {
        for (const char* name :
             {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_CONFIG_HOME=", "QT_QPA_PLATFORM=",
              "LD_PRELOAD=", "KILL_SWITCH_", "ASAN_OPTIONS="})
            if (entry.starts_with(name))
                return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!dropped(*e))
            env.emplace_back(*e);
    // The sanitizer's options of the test run are kept; only the first entry of a name counts,
    // so an addition goes into that one entry.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = sanitizerOptions != nullptr ? sanitizerOptions : "";
    env.push_back("HOME=" + launch.home.string());
    if (!launch.config.empty())
        env.push_back("XDG_CONFIG_HOME=" + launch.config.string());
    if (launch.killAt) {
        env.push_back("LD_PRELOAD=" + killSwitchModule().string());
        env.push_back("KILL_SWITCH_AT=" + std::to_string(*launch.killAt));
        env.push_back("KILL_SWITCH_REPORT=3");
        // A sanitizer build loads its run time after the module; that order is meant here.
        asanOptions += asanOptions.empty() ? "" : ":";
        asanOptions += "verify_asan_link_order=0";
    }
    if (!asanOptions.empty())
        env.push_back("ASAN_OPTIONS=" + asanOptions);
    std::vector<char*> envp = testing_support::argvOf(env);
    std::vector<std::string> all{launch.program.string()};
    all.insert(all.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv = testing_support::argvOf(all);

    const std::string cwd = launch.folder.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 3, reportFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    Run result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        const auto until = std::chrono::steady_clock::now() + launch.bound;
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
                break;
            if (done < 0 && errno != EINTR)
                break;
            if (std::chrono::steady_clock::now() > until) {
                result.hung = true;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = testing_support::readFile(outFile);
    result.err = testing_support::readFile(errFile);
    result.operations = static_cast<long>(testing_support::readFile(reportFile).size());
    for (const fs::path& p : {inFile, outFile, errFile, reportFile})
        fs::remove(p);
    return result;
}

// A bound on work done in the test's own process (a window driven in place): a run that waits on a
// FIFO past it ends the test program with SIGALRM, a failure, never a hang.
class Deadline {
public:
    explicit Deadline(unsigned seconds = 30) { ::alarm(seconds); }
    ~Deadline() { ::alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

// True when a run ended by the kill switch.
inline bool killed(const Run& run)
{
    return run.status == 128 + SIGKILL;
}

} // namespace fault_table
