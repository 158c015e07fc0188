// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A process that kills itself with SIGKILL at a chosen file operation, and a child-process runner
// around it. Include in exactly one source file of a test program: it defines the C library's
// file operations for that program, counts each call that changes what is on disk (or forces it
// there) and passes it on. In the parent nothing is counted.
//
// Counted: write, rename, renameat, renameat2, link, linkat, unlink, unlinkat, remove, fsync,
// fdatasync, ftruncate, fchmod, mkstemp, open and openat with O_CREAT, O_TRUNC or O_TMPFILE, and
// fflush and fclose, through which the buffered text files reach the disk. A torn kill writes the
// first half of the bytes of a counted write before dying.
//
// Built into a preloaded module (KillSwitchPreload.cpp), the same functions kill a built program
// run in a process of its own: see kill_switch::preloadEnvironment.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kill_switch {

struct State {
    long killAt = 0;     // kill before this operation (1 = the first); 0 = count nothing
    long operations = 0; // counted so far
    bool torn = false;   // a write at the kill point puts out half of its bytes first
    bool counting = false;
    std::string kinds; // one letter per operation: 'w' for a write, 'o' for any other
    int reportFd = -1; // when set, each counted operation writes its kind letter there
};

inline State& state()
{
    static State s;
    return s;
}

// True when the caller is to die now; counts the operation.
inline bool due(char kind = 'o')
{
    State& s = state();
    if (!s.counting)
        return false;
    ++s.operations;
    if (s.killAt == 0)
        s.kinds.push_back(kind);
    if (s.reportFd >= 0)
        (void)!::syscall(SYS_write, s.reportFd, &kind, 1);
    return s.killAt > 0 && s.operations == s.killAt;
}

[[noreturn]] inline void die()
{
    ::syscall(SYS_kill, ::getpid(), SIGKILL);
    ::_exit(99); // not reached
}

// Whether an open with `flags` takes a mode argument, and whether it is counted: one that may
// make or empty a file.
inline bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
inline bool countedOpen(int flags)
{
    return (flags & O_TRUNC) != 0 || takesMode(flags);
}

inline void check()
{
    if (due())
        die();
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// What a child reports to its parent: one byte per finished step, then '#' and the count of
// operations when it ran to its end. Written straight to the system, so it is never counted.
class Pipe {
public:
    Pipe()
    {
        if (::pipe(m_fds) != 0)
            throw std::runtime_error("pipe");
    }
    ~Pipe()
    {
        for (int& fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    void send(const void* data, std::size_t size)
    {
        (void)!::syscall(SYS_write, m_fds[1], data, size);
    }
    int readEnd() const { return m_fds[0]; }
    void closeWriteEnd()
    {
        ::close(m_fds[1]);
        m_fds[1] = -1;
    }
    void closeReadEnd()
    {
        ::close(m_fds[0]);
        m_fds[0] = -1;
    }

private:
    int m_fds[2] = {-1, -1};
};

struct ChildRun {
    std::string steps;   // the steps the child finished, one letter each
    long operations = 0; // counted, when the child was not killed
    std::string kinds;   // the kind of each operation, when the child was not killed
    bool killed = false;
    std::string error; // the error that ended the child's work, if any
};

// Runs `work` in a child that dies before its operation number `killAt` (0: runs to its end and
// reports how many operations it made). `work` reports each finished step through `mark`.
inline ChildRun runChild(long killAt, bool torn,
                         const std::function<void(const std::function<void(char)>& mark)>& work)
{
    Pipe pipe;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        pipe.closeReadEnd();
        const auto mark = [&](char step) { pipe.send(&step, 1); };
        State& s = state();
        s.killAt = killAt;
        s.torn = torn;
        s.operations = 0;
        s.counting = true;
        try {
            work(mark);
        } catch (const std::exception& e) {
            s.counting = false;
            const std::string text = std::string("!") + e.what();
            pipe.send(text.data(), text.size());
            ::_exit(3);
        }
        s.counting = false;
        const long count = s.operations;
        pipe.send("#", 1);
        pipe.send(&count, sizeof count);
        pipe.send(s.kinds.data(), s.kinds.size());
        ::_exit(0);
    }
    pipe.closeWriteEnd();
    ChildRun run;
    std::string received;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe.readEnd(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const std::size_t end = received.find_first_of("#!");
    run.steps = received.substr(0, end);
    if (end != std::string::npos && received[end] == '#' &&
        received.size() >= end + 1 + sizeof(long)) {
        std::memcpy(&run.operations, received.data() + end + 1, sizeof(long));
        run.kinds = received.substr(end + 1 + sizeof(long));
    }
    if (end != std::string::npos && received[end] == '!')
        run.error = received.substr(end + 1);
    if (!run.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && run.error.empty())
        run.error = "the child ended with status " + std::to_string(status);
    return run;
}

} // namespace kill_switch

// The C library's functions are defined here on purpose: a program includes this header in one
// source file only (see the top), so each has one definition in it.
// NOLINTBEGIN(misc-definitions-in-headers)
extern "C" {

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = kill_switch::next<ssize_t (*)(int, const void*, size_t)>("write");
    if (kill_switch::due('w')) {
        if (kill_switch::state().torn && size > 1)
            real(fd, data, size / 2);
        kill_switch::die();
    }
    return real(fd, data, size);
}

int rename(const char* from, const char* to) noexcept
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int unlink(const char* path) noexcept
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(const char*)>("unlink");
    return real(path);
}

int remove(const char* path) noexcept
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(const char*)>("remove");
    return real(path);
}

int fsync(int fd)
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(int)>("fdatasync");
    return real(fd);
}

int ftruncate(int fd, off_t length) noexcept
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}

int mkstemp(char* pattern)
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(char*)>("mkstemp");
    return real(pattern);
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (kill_switch::takesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (kill_switch::countedOpen(flags))
        kill_switch::check();
    static const auto real = kill_switch::next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (kill_switch::takesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (kill_switch::countedOpen(flags))
        kill_switch::check();
    static const auto real = kill_switch::next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    kill_switch::check();
    static const auto real =
        kill_switch::next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    kill_switch::check();
    static const auto real =
        kill_switch::next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) noexcept
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    kill_switch::check();
    static const auto real =
        kill_switch::next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(fromDir, from, toDir, to, flags);
}

int unlinkat(int dir, const char* path, int flags) noexcept
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(int, const char*, int)>("unlinkat");
    return real(dir, path, flags);
}

int fchmod(int fd, mode_t mode) noexcept
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

int fflush(FILE* stream)
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(FILE*)>("fflush");
    return real(stream);
}

int fclose(FILE* stream)
{
    kill_switch::check();
    static const auto real = kill_switch::next<int (*)(FILE*)>("fclose");
    return real(stream);
}

} // extern "C"
// NOLINTEND(misc-definitions-in-headers)
