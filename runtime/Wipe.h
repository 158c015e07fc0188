// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace runtime {

// Overwrites memory that held a secret with zeros in a way the compiler may not remove.
void secureWipe(void* data, std::size_t size) noexcept;

// Wipes the whole capacity of a string that held a secret, then empties it.
inline void secureWipe(std::string& text) noexcept
{
    secureWipe(text.data(), text.capacity());
    text.clear();
}

// Wipes a string that holds a secret when the scope ends, also when a step throws.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) noexcept : m_secret(secret) {}
    ~WipeOnExit() { secureWipe(m_secret); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& m_secret;
};

} // namespace runtime
