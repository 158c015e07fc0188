// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/DesKeySchedule.h"

#include "cipher/DesTables.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// PC1 of a key, as the 56 bits C D (C first, bit 1 the most significant), is the xor of PC1 of each
// key byte on its own: PC1_BYTES[i][v] for byte i holding 2v (its parity bit is never read).
constexpr std::array<std::array<uint64_t, 128>, 8> makePc1Bytes()
{
    std::array<std::array<uint64_t, 128>, 8> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (uint64_t v = 0; v < 128; ++v) {
            uint64_t cd = 0;
            for (std::size_t j = 0; j < 56; ++j) {
                const int bit = fips46::PC1[j] - 1;
                const bool set = static_cast<std::size_t>(bit / 8) == i &&
                                 (((v << 1) >> (7 - bit % 8)) & 1u) != 0;
                cd = (cd << 1) | (set ? 1u : 0u);
            }
            bytes[i][v] = cd;
        }
    }
    return bytes;
}

constexpr auto PC1_BYTES = makePc1Bytes();

// PC2 of the 56 bits C D (C first, bit 1 the most significant), with the six bits of each S-box
// placed as the rounds read them: boxes 1, 3, 5, 7 at bit offsets 24, 16, 8, 0 of the low half,
// boxes 2, 4, 6, 8 at the same offsets of the high half.
constexpr uint64_t packedSubkey(uint64_t cd)
{
    uint64_t subkey = 0; // K1..K48, K1 most significant
    for (int j = 0; j < 48; ++j)
        subkey = (subkey << 1) | ((cd >> (56 - fips46::PC2[j])) & 1u);
    uint64_t packed = 0;
    for (int s = 0; s < 8; ++s) {
        const uint64_t group = (subkey >> (42 - 6 * s)) & 63u;
        packed |= group << (24 - 8 * (s / 2) + (s % 2 == 0 ? 0 : 32));
    }
    return packed;
}

// PC2 is linear, so the packed subkey is the xor of the packed subkeys of the eight 7-bit chunks
// of C D: PC2_CHUNKS[k][v] for chunk k (bits 7k + 1 to 7k + 7) holding v.
constexpr std::array<std::array<uint64_t, 128>, 8> makePc2Chunks()
{
    std::array<std::array<uint64_t, 128>, 8> chunks{};
    for (std::size_t k = 0; k < 8; ++k)
        for (uint64_t v = 0; v < 128; ++v)
            chunks[k][v] = packedSubkey(v << (49 - 7 * k));
    return chunks;
}

constexpr auto PC2_CHUNKS = makePc2Chunks();

} // namespace

DesKeySchedule::~DesKeySchedule()
{
    wipe();
}

void DesKeySchedule::wipe() noexcept
{
    runtime::secureWipe(m_subkeys.data(), sizeof m_subkeys);
}

void DesKeySchedule::setKey(const uint8_t* key)
{
    // C and D as 28-bit integers, bit 1 of each half the most significant.
    uint64_t cd = 0;
    for (std::size_t byte = 0; byte < 8; ++byte)
        cd ^= PC1_BYTES[byte][key[byte] >> 1];
    const uint32_t c0 = static_cast<uint32_t>(cd >> 28);
    const uint32_t d0 = static_cast<uint32_t>(cd) & 0x0FFFFFFFu;
    // Each round's C and D rotated from the first by the shifts so far, so that the rounds do not
    // wait for one another and, unrolled, every rotation is by a constant.
    int shifted = 0;
#pragma GCC unroll 16
    for (std::size_t round = 0; round < 16; ++round) {
        shifted += fips46::SHIFTS[round];
        const int by = shifted % 28;
        const auto rotate = [by](uint32_t half) {
            return ((half << by) | (half >> (28 - by))) & 0x0FFFFFFFu;
        };
        const uint64_t rotated = (uint64_t{rotate(c0)} << 28) | rotate(d0);
        const auto chunk = [rotated](std::size_t k) {
            return PC2_CHUNKS[k][(rotated >> (49 - 7 * k)) & 127];
        };
        const uint64_t packed = ((chunk(0) ^ chunk(1)) ^ (chunk(2) ^ chunk(3))) ^
                                ((chunk(4) ^ chunk(5)) ^ (chunk(6) ^ chunk(7)));
        m_subkeys[round] = packed;
    }
}

} // namespace cipher
