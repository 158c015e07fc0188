// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

#include "DateTime.h"

namespace runtime {

// The one clock of the shell. Tests install a manual one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
};

// The file-system clock: creates an empty scratch file in `folder` (a ScratchFile: made
// exclusively, mode 0600), takes its modification time in local time rounded down to an even
// second (years 1980 to 2107), deletes it. No file of another name is ever touched. When the file
// cannot be created or read it throws invalidDateEncode(). The folder is opened at the first
// reading (never through a link) and held from then on: a rename of the folder later moves the
// clock's files nowhere else.
class FileClock final : public Clock {
public:
    explicit FileClock(std::filesystem::path folder = ".") : m_folder(std::move(folder)) {}
    ~FileClock() override;
    FileClock(const FileClock&) = delete;
    FileClock& operator=(const FileClock&) = delete;
    DateTime now() override;

private:
    std::filesystem::path m_folder;
    int m_held = -1;
};

} // namespace runtime
