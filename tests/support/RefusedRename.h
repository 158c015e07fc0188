// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes the replacement of chosen files fail, as it would in a folder that may not be written.
// Include in exactly one source file of a test program: it defines the C library's rename for
// that program, and renameat, renameat2 and linkat, which refuse (EACCES: "File access denied")
// every rename or link onto a refused name and pass the others on. Works for root too, which
// permissions would not stop.

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace refused_rename {

inline std::set<std::string>& refused()
{
    static std::set<std::string> names;
    return names;
}

// The folder resolved (the shell reaches its service folder through the descriptor it holds, as
// /proc/self/fd/N), the name as it stands.
inline std::string key(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(absolute.parent_path(), ec);
    return (ec ? absolute : folder / absolute.filename()).string();
}

// From now on `target` cannot be replaced, until the guard of this call ends.
class Refusal {
public:
    explicit Refusal(const std::filesystem::path& target) : m_key(key(target))
    {
        refused().insert(m_key);
    }
    ~Refusal() { refused().erase(m_key); }
    Refusal(const Refusal&) = delete;
    Refusal& operator=(const Refusal&) = delete;

private:
    std::string m_key;
};

// A refusal for the rest of the test program's current case: cleared by allowAll().
inline void refuse(const std::filesystem::path& target)
{
    refused().insert(key(target));
}
inline void allowAll()
{
    refused().clear();
}

// True when the entry `name` of the folder open on `dir` is refused.
inline bool refusedAt(int dir, const char* name)
{
    if (dir == AT_FDCWD || (name != nullptr && name[0] == '/'))
        return refused().count(key(name)) != 0;
    char folder[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(dir);
    const ssize_t n = ::readlink(self.c_str(), folder, sizeof folder - 1);
    if (n <= 0)
        return false;
    return refused().count(key(std::filesystem::path(std::string(folder, n)) / name)) != 0;
}

} // namespace refused_rename

// The C library's functions are defined here on purpose: a program includes this header in one
// source file only (see the top), so each has one definition in it.
// NOLINTBEGIN(misc-definitions-in-headers)

extern "C" int rename(const char* from, const char* to)
{
    if (refused_rename::refused().count(refused_rename::key(to)) != 0) {
        errno = EACCES;
        return -1;
    }
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (refused_rename::refusedAt(toDir, to)) {
        errno = EACCES;
        return -1;
    }
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat"));
    return next(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags)
{
    if (refused_rename::refusedAt(toDir, to)) {
        errno = EACCES;
        return -1;
    }
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    return next(fromDir, from, toDir, to, flags);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (refused_rename::refusedAt(toDir, to)) {
        errno = EACCES;
        return -1;
    }
    using Link = int (*)(int, const char*, int, const char*, int);
    static const auto next = reinterpret_cast<Link>(::dlsym(RTLD_NEXT, "linkat"));
    return next(fromDir, from, toDir, to, flags);
}
// NOLINTEND(misc-definitions-in-headers)
