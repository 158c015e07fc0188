// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <filesystem>

namespace faults {

// Killed processes need no durable disk: the temporary folders of these tests live in memory
// when the machine has /dev/shm and no other folder was asked for.
inline const bool kTemporaryFoldersInMemory = [] {
    std::error_code ec;
    if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ec))
        ::setenv("TMPDIR", "/dev/shm", 1);
    return true;
}();

} // namespace faults
