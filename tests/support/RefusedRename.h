// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes the replacement of chosen files fail, as it would in a folder that may not be written.
// Include in exactly one source file of a test program: it defines the C library's rename for
// that program, which refuses (EACCES: "File access denied") every rename onto a refused name and
// passes the others on. Works for root too, which permissions would not stop.

#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <string>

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

} // namespace refused_rename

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
