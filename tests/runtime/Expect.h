#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/RuntimeError.h"

namespace runtime_tests {

// Passes when the step throws an Error whose text is exactly `text` (and, for I/O errors, whose
// classic code is `code` when one is given).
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

inline constexpr const char* kRootSkip =
    "running as root, which reads and writes whatever the permissions say";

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
