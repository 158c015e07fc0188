// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/Des.h"

#include "cipher/DesKeySchedule.h"

namespace cipher {

void DesBlock(const std::uint8_t* input, std::uint8_t* output, const std::uint8_t* key,
              bool encipher)
{
    // The subkeys are derived from the key given, every call; the schedule wipes them as it goes.
    // A caller with many blocks under one key keeps a DesKeySchedule instead.
    const DesKeySchedule schedule(key);
    if (encipher)
        schedule.encrypt(input, output);
    else
        schedule.decrypt(input, output);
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
