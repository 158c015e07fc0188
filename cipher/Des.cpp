// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/Des.h"

#include <cstring>

#include "cipher/DesKeySchedule.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace {

// The key schedule of the last key this thread used. A caller enciphers many blocks under one key,
// so deriving the subkeys once per key, not once per block, is what makes DesBlock cheap.
struct ScheduleCache {
    std::uint64_t key = 0; // the key bytes without their parity bits
    bool valid = false;
    DesKeySchedule schedule;

    ~ScheduleCache() { runtime::secureWipe(&key, sizeof key); }
};

thread_local ScheduleCache t_cache;

// Kept out of line: the hot path is a compare with the key already in use.
[[gnu::noinline, gnu::cold]] void rekey(ScheduleCache& cache, const std::uint8_t* key,
                                        std::uint64_t withoutParity)
{
    cache.schedule.setKey(key);
    cache.key = withoutParity;
    cache.valid = true;
}

} // namespace

void DesBlock(const std::uint8_t* input, std::uint8_t* output, const std::uint8_t* key,
              bool encipher)
{
    ScheduleCache& cache = t_cache;
    std::uint64_t k;
    std::memcpy(&k, key, sizeof k);
    // The parity bits (least significant bit of every key byte) are never read.
    k &= 0xFEFEFEFEFEFEFEFEull;
    if (!cache.valid || cache.key != k) [[unlikely]]
        rekey(cache, key, k);
    if (encipher)
        cache.schedule.encrypt(input, output);
    else
        cache.schedule.decrypt(input, output);
}

Block keyBytes(std::int64_t key)
{
    const auto bits = static_cast<std::uint64_t>(key);
    Block bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return bytes;
}

} // namespace cipher
