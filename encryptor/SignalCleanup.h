// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace tessik {

// The end of a run by a signal. A decode's work file holds the whole plain text, so SIGTERM,
// SIGHUP, SIGINT and SIGQUIT remove every work file that is in use and then end the program by
// the same signal; the files of those names that were there before stay as they were. No core
// dump is ever written: the memory holds keys and texts.
void installSignalCleanup() noexcept;

// A work file in use, removed by the signal cleanup until this object goes. The path is copied, so
// the handler never touches memory that may change under it.
class SignalCleanupEntry {
public:
    explicit SignalCleanupEntry(const std::filesystem::path& path) noexcept;
    ~SignalCleanupEntry();
    SignalCleanupEntry(const SignalCleanupEntry&) = delete;
    SignalCleanupEntry& operator=(const SignalCleanupEntry&) = delete;

private:
    int m_slot = -1;
};

} // namespace tessik
