// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/ChunkCipher.h"

#include <cstring>

#include "cipher/Filler.h"
#include "runtime/Wipe.h"

namespace cipher {

// Readies a key's schedule and takes one chunk at a time through it, while the caller carries the
// chain value and filler count between chunks.
ScheduledKey::ScheduledKey(std::int64_t key)
{
    Block bytes = keyBytes(key);
    runtime::secureWipe(&key, sizeof key);
    schedule.setKey(bytes.data());
    runtime::secureWipe(bytes.data(), bytes.size());
}

std::size_t sealChunk(const DesKeySchedule& schedule, Block& chainValue, std::uint8_t* in,
                      std::uint8_t* out, std::size_t n, int& padCount)
{
    const std::size_t blocks = blocksFor(n);
    // A chunk of whole blocks, or an empty one, leaves the caller's count untouched.
    if (n % kBlockSize != 0)
        padCount = addFiller(in, n);
    // The filler must already be in `in`, since the last block is enciphered and chained with it.
    schedule.sealBlocks(chainValue, in, out, blocks);
    return blocks * kBlockSize;
}

std::size_t unsealChunk(const DesKeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t n)
{
    const std::size_t blocks = n / kBlockSize;
    schedule.decryptBlocks(in, out, blocks);
    // With n = 21, two blocks are deciphered and the 5 bytes from offset 16 copied; whole blocks
    // leave nothing to copy.
    std::memcpy(out + blocks * kBlockSize, in + blocks * kBlockSize, n - blocks * kBlockSize);
    return n;
}

} // namespace cipher
