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

} // namespace runtime
