// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/Messages.h"

namespace tessik {

// The key the window starts with, read from the settings file before the window is made, and
// what the person is told about it once the window shows: a settings file that cannot be read
// (an error box that names it) or a DefaultKey that is no key. Either way the run starts with
// the delivered key, which the window then says is public.
class StartKey {
public:
    explicit StartKey(const std::filesystem::path& settingsFile);

    std::int64_t key() const noexcept { return m_key; }
    // Shows the box of what was wrong, when anything was, through `boxes`.
    void tell(runtime::Messages& boxes) const;

private:
    std::int64_t m_key;
    std::string m_error;
    std::string m_notice;
};

} // namespace tessik
