// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cipher {

using Block = std::array<std::uint8_t, 8>;

// DES (FIPS PUB 46) on one 8-byte block. Bit 1 is the most significant bit of byte 0. The parity
// bits (the least significant bit of each key byte) are never read. `output` may be `input`.
// Any non-zero `encipher` enciphers.
void DesBlock(const std::uint8_t* input, std::uint8_t* output, const std::uint8_t* key,
              bool encipher);

// The eight key bytes of a key held as a 64-bit integer: little-endian, byte 0 the least
// significant byte.
Block keyBytes(std::int64_t key);

} // namespace cipher
