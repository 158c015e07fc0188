// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "cipher/DesTables.h"

// DES exactly as FIPS PUB 46 writes it down: every block and key unpacked into arrays of one-bit
// values (indexed from 1), every permutation a table lookup, the whole key schedule derived on
// every call. Slow and plain, the yardstick for the fast routine.
namespace des_oracle {

using Bits64 = std::array<std::uint8_t, 65>;

// Bits count from 1, starting at the high end of the first byte: bit 1 is mask 0x80 of byte 0, and
// bit 10 is mask 0x40 of byte 1.
inline int readBit(const std::uint8_t* buffer, int n)
{
    return (buffer[(n - 1) / 8] & (0x80 >> ((n - 1) % 8))) != 0 ? 1 : 0;
}

// Changes the one bit and keeps its neighbours, so the buffer needs no clearing as long as every
// bit gets written. A value other than 0 or 1 changes nothing.
inline void writeBit(std::uint8_t* buffer, int n, int value)
{
    const auto mask = static_cast<std::uint8_t>(0x80 >> ((n - 1) % 8));
    if (value == 0)
        buffer[(n - 1) / 8] &= static_cast<std::uint8_t>(~mask);
    else if (value == 1)
        buffer[(n - 1) / 8] |= mask;
}

inline void rotateLeft(std::array<std::uint8_t, 29>& half)
{
    const std::uint8_t first = half[1];
    for (int j = 1; j < 28; ++j)
        half[j] = half[j + 1];
    half[28] = first;
}

inline std::array<std::uint8_t, 33> f(const std::array<std::uint8_t, 33>& r,
                                      const std::array<std::uint8_t, 49>& k)
{
    std::array<std::uint8_t, 49> b{};
    for (int j = 1; j <= 48; ++j)
        b[j] = r[cipher::fips46::E[j - 1]] ^ k[j];
    std::array<std::uint8_t, 33> s{};
    for (int box = 1; box <= 8; ++box) {
        const int base = 6 * (box - 1);
        // The outer two of the six bits choose the row, the inner four the column: 101100 gives
        // row 2 and column 6.
        const int row = 2 * b[base + 1] + b[base + 6];
        const int column = 8 * b[base + 2] + 4 * b[base + 3] + 2 * b[base + 4] + b[base + 5];
        const int v = cipher::fips46::S[box - 1][row][column];
        // The four bits go out highest first: 13 becomes 1, 1, 0, 1.
        for (int q = 0; q < 4; ++q)
            s[4 * (box - 1) + 1 + q] = static_cast<std::uint8_t>((v >> (3 - q)) & 1);
    }
    std::array<std::uint8_t, 33> out{};
    for (int j = 1; j <= 32; ++j)
        out[j] = s[cipher::fips46::P[j - 1]];
    return out;
}

// Input and key are fully read before the first output bit is written, so output may be the same
// buffer as input.
inline void desBlock(const std::uint8_t* input, std::uint8_t* output, const std::uint8_t* key,
                     bool encipher)
{
    Bits64 in{};
    for (int n = 1; n <= 64; ++n)
        in[n] = static_cast<std::uint8_t>(readBit(input, n));

    std::array<std::uint8_t, 29> c{};
    std::array<std::uint8_t, 29> d{};
    for (int j = 1; j <= 28; ++j) {
        c[j] = static_cast<std::uint8_t>(readBit(key, cipher::fips46::PC1[j - 1]));
        d[j] = static_cast<std::uint8_t>(readBit(key, cipher::fips46::PC1[28 + j - 1]));
    }
    std::array<std::array<std::uint8_t, 49>, 17> subkeys{};
    for (int i = 1; i <= 16; ++i) {
        // The halves are not reset between rounds, so the shifts add up.
        for (int s = 0; s < cipher::fips46::SHIFTS[i - 1]; ++s) {
            rotateLeft(c);
            rotateLeft(d);
        }
        for (int j = 1; j <= 48; ++j) {
            // Positions run from 1 to 56 across both halves: 30 means d[2].
            const int p = cipher::fips46::PC2[j - 1];
            subkeys[i][j] = p <= 28 ? c[p] : d[p - 28];
        }
    }

    std::array<std::uint8_t, 33> l{};
    std::array<std::uint8_t, 33> r{};
    for (int j = 1; j <= 32; ++j) {
        l[j] = in[cipher::fips46::IP[j - 1]];
        r[j] = in[cipher::fips46::IP[32 + j - 1]];
    }
    for (int i = 1; i <= 16; ++i) {
        // Deciphering is the same run with the subkeys in reverse: round 1 takes subkey 16.
        const auto fr = f(r, subkeys[encipher ? i : 17 - i]);
        std::array<std::uint8_t, 33> newR{};
        for (int j = 1; j <= 32; ++j)
            newR[j] = l[j] ^ fr[j];
        l = r;
        r = newR;
    }
    Bits64 pre{};
    // The halves go out swapped, right one first; without that, the reversed subkeys would not
    // undo the enciphering.
    for (int j = 1; j <= 32; ++j) {
        pre[j] = r[j];
        pre[32 + j] = l[j];
    }
    for (int j = 1; j <= 64; ++j)
        writeBit(output, j, pre[cipher::fips46::IP_INV[j - 1]]);
}

} // namespace des_oracle
