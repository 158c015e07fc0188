#pragma once

#include <filesystem>

#include "DateTime.h"

namespace runtime {

// The one clock of the shell. Tests install a manual one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
};

// The file-system clock: creates the file "time" in the folder, takes its modification time in
// local time rounded down to an even second (years 1980 to 2107), deletes the file.
// When "time" cannot be created or read it throws invalidDateEncode().
class FileClock final : public Clock {
public:
    explicit FileClock(std::filesystem::path folder = ".") : m_folder(std::move(folder)) {}
    DateTime now() override;

private:
    std::filesystem::path m_folder;
};

} // namespace runtime
