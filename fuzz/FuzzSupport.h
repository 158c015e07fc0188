// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every fuzz target shares: a scratch folder in memory, a way to write and read whole
// files, and the check that an operation either succeeds or fails with one of the run time's own
// errors, whose text is what a person would see.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <typeinfo>

#include "runtime/RuntimeError.h"

namespace fuzzing {

[[noreturn]] inline void fail(std::string_view what)
{
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void require(bool condition, std::string_view what)
{
    if (!condition)
        fail(what);
}

// A folder of its own for this process, in TMPDIR when it is set (the fuzz script sets it to a
// folder that it removes at the end: libFuzzer ends a run without running destructors), else on
// /dev/shm when there is one so that the many small files of a run never touch a disk.
class ScratchFolder {
public:
    ScratchFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = std::getenv("TMPDIR") != nullptr   ? fs::temp_directory_path()
                              : fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                                 : fs::temp_directory_path();
        std::string pattern = (base / "suite-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("no scratch folder");
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return m_path / p; }

    // Empties the folder for the next input.
    void clear() const
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        fail("cannot write a scratch file");
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// An error's message is read as a C string, as a message box shows it: a NUL in the text that the
// message names ends it there.
inline bool sameMessage(std::string_view shown, const std::string& expected)
{
    return std::strcmp(shown.data(), expected.c_str()) == 0;
}
inline bool sameMessage(const std::exception& e, const std::string& expected)
{
    return std::strcmp(e.what(), expected.c_str()) == 0;
}

// Runs `step`: true when it succeeded, false when it threw one of the run time's errors. Any
// other exception is a fault: the window would show a text that is not the system's.
template <class Step>
bool documented(Step&& step)
{
    try {
        step();
        return true;
    } catch (const runtime::RuntimeError&) {
        return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "undocumented %s: %s\n", typeid(e).name(), e.what());
        std::abort();
    } catch (...) {
        fail("an exception that is not std::exception");
    }
}

} // namespace fuzzing
