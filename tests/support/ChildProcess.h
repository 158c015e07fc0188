// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// A child process that runs `body`, reports to the parent, and then stays alive (holding whatever
// the body took: open files, locks) until the parent lets it go or kills it. Its end is never a
// shutdown of anything: it leaves with _exit, or dies of SIGKILL.
class HeldChild {
public:
    explicit HeldChild(const std::function<void()>& body)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork");
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char result = '+';
            try {
                body();
            } catch (...) {
                result = '-';
            }
            (void)!::write(ready[1], &result, 1);
            char any;
            (void)!::read(release[0], &any, 1); // until the parent closes its end, or kills us
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char result = 0;
        m_ok = ::read(ready[0], &result, 1) == 1 && result == '+';
        ::close(ready[0]);
    }
    ~HeldChild() { kill(); }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;

    // The body ran to its end without an exception.
    bool ok() const noexcept { return m_ok; }

    // Kills the child with SIGKILL, as a crash or a power cut ends a run, and reaps it.
    void kill() noexcept
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        reap();
    }
    // Lets the child end by itself, and reaps it.
    void letGo() noexcept
    {
        if (m_pid <= 0)
            return;
        reap();
    }

private:
    void reap() noexcept
    {
        ::close(m_release);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_ok = false;
};

} // namespace testing_support
