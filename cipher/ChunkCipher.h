// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/Des.h"
#include "cipher/DesKeySchedule.h"

namespace cipher {

// A program's key (a 64-bit whole number) made ready for one seal or unseal: the DES key schedule
// of its bytes, derived when the work starts. The copy of the key and its bytes are wiped at once,
// the subkeys when this goes away.
struct ScheduledKey {
    explicit ScheduledKey(std::int64_t key);
    DesKeySchedule schedule;
};

// The electronic-codebook driving of one chunk on the calling thread.

// Seals the n plain bytes at `in` (the buffer has room for the filler) into `out`: filler up to
// a whole block, every block enciphered on its own, the chain run over the plain blocks, both
// interleaved on this core. Returns the number of sealed bytes; sets `padCount` when filler was
// added.
std::size_t sealChunk(const DesKeySchedule& schedule, Block& chainValue, std::uint8_t* in,
                      std::uint8_t* out, std::size_t n, int& padCount);

// Deciphers every whole block of the n bytes at `in` into `out`; a final partial block (only a
// damaged file has one) is passed on as it stands. Returns n.
std::size_t unsealChunk(const DesKeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t n);

} // namespace cipher
