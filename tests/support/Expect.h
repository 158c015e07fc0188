// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/RuntimeError.h"

namespace runtime_tests {

// Passes when the step throws an Error whose text is exactly `text` (and, for I/O errors, whose
// code() is `code` when one is given).
template <class Error = runtime::RuntimeError, class Step>
testing::AssertionResult throwsText(Step&& step, std::string_view text, int code = -1)
{
    try {
        step();
    } catch (const Error& e) {
        if (e.what() != text)
            return testing::AssertionFailure()
                   << "threw '" << e.what() << "', not '" << text << "'";
        if constexpr (std::is_base_of_v<runtime::InOutError, Error>) {
            if (code >= 0 && e.code() != code)
                return testing::AssertionFailure() << "code " << e.code() << ", not " << code;
        }
        return testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return testing::AssertionFailure() << "threw another kind of error: '" << e.what() << "'";
    }
    return testing::AssertionFailure() << "threw nothing, expected '" << text << "'";
}

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Runs a permission check as an ordinary user. Root reads and writes whatever the permissions
// say, so as root the check runs in a child process that has given up root for the "nobody"
// user (65534) first.
template <class Check>
testing::AssertionResult asOrdinaryUser(Check&& check)
{
    if (!runningAsRoot())
        return check();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const testing::AssertionResult result = check();
        if (!result)
            std::fprintf(stderr, "as an ordinary user: %s\n", result.message());
        std::fflush(nullptr);
        ::_exit(result ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return testing::AssertionSuccess();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return testing::AssertionFailure() << "could not give up root";
    return testing::AssertionFailure() << "the check failed as an ordinary user (see above)";
}

// A folder that its owner may read but not write, made writable again at the end so that the
// temporary folder can be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path path) : m_path(std::move(path))
    {
        std::filesystem::create_directory(m_path);
        ::chmod(m_path.c_str(), 0500);
    }
    ~ReadOnlyFolder() { ::chmod(m_path.c_str(), 0700); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace runtime_tests
