// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "cipher/DesKernel.h"
#include "cipher/DesTables.h"

// The SP tables, and the rounds and block operations that every kernel builds over its own
// primitives (the representations are described in DesKernel.h). Included by the kernel files
// only: each instantiates Rounds with its primitives, so that they are inlined into every loop.
namespace cipher::kernel {

// SP[s][index]: P applied to the output of box s + 1 for the six input bits index & 63, placed
// where that box's four bits land after P, rotated right by 3.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeSpTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> sp{};
    for (int s = 0; s < 8; ++s) {
        for (int index = 0; index < 256; ++index) {
            const int v = index & 63;
            const int row = ((v >> 4) & 2) | (v & 1);
            const int column = (v >> 1) & 15;
            const std::uint32_t sboxOut = std::uint32_t{fips46::S[s][row][column]} << (28 - 4 * s);
            std::uint32_t permuted = 0;
            for (int j = 0; j < 32; ++j)
                permuted |= ((sboxOut >> (32 - fips46::P[j])) & 1u) << (31 - j);
            sp[s][index] = std::rotr(permuted, 3);
        }
    }
    return sp;
}

inline constexpr auto SP = makeSpTables();

// A half in the doubled form.
constexpr std::uint64_t doubled(std::uint32_t half)
{
    return std::uint64_t{half} | (std::uint64_t{std::rotl(half, 4)} << 32);
}

// SP2[s][index] = doubled(SP[s][index]).
constexpr std::array<std::array<std::uint64_t, 256>, 8> makeDoubleSpTables()
{
    std::array<std::array<std::uint64_t, 256>, 8> sp2{};
    for (std::size_t s = 0; s < 8; ++s)
        for (std::size_t i = 0; i < 256; ++i)
            sp2[s][i] = doubled(SP[s][i]);
    return sp2;
}

inline constexpr auto SP2 = makeDoubleSpTables();

// left xor f(R, K) on held halves; keyOdd and keyEven are the two halves of a subkey word. A tree,
// not a chain, so the lookups combine in few steps; `left` joins the half that is ready first.
inline std::uint32_t round(std::uint32_t left, std::uint32_t right, std::uint32_t keyOdd,
                           std::uint32_t keyEven)
{
    const std::uint32_t u = right ^ keyOdd;
    const std::uint32_t t = std::rotl(right, 4) ^ keyEven;
    const std::uint32_t odd = (left ^ (SP[0][u >> 24] ^ SP[2][(u >> 16) & 0xFF])) ^
                              (SP[4][(u >> 8) & 0xFF] ^ SP[6][u & 0xFF]);
    const std::uint32_t even =
        (SP[1][t >> 24] ^ SP[3][(t >> 16) & 0xFF]) ^ (SP[5][(t >> 8) & 0xFF] ^ SP[7][t & 0xFF]);
    return odd ^ even;
}

// The block operations over the primitives of a kernel K, which provides
//   static Halves enter(const std::uint8_t* in);
//   static void leave(const Halves& h, std::uint8_t* out);
//   static std::uint64_t lookups(std::uint64_t w, std::uint64_t early);
template <class K>
struct Rounds {
    // Rounds First + 1 to 15 in the doubled form, for a block whose rounds wait on each other: on
    // entry w is doubled(R(First)) xor K(First) and left is doubled(L(First)); on return w is
    // doubled(R15) xor K15 and left is doubled(L15). Since R(i+1) = L(i) xor f, the next round's
    // w is the lookups xored with L(i) and K(i+1), which are ready long before the lookups are.
    template <std::size_t First>
    static void roundsTo15(Subkeys keys, std::uint64_t& w, std::uint64_t& left)
    {
#pragma GCC unroll 15
        for (std::size_t i = First; i < 15; ++i) {
            const std::uint64_t next = K::lookups(w, left ^ keys[i + 1]);
            left = w ^ keys[i];
            w = next;
        }
    }

    // The sixteen rounds of a lone block in the doubled form. Round 16 without the swap: L16 is
    // R15, R16 is L15 xor f.
    static void latencyRounds(Subkeys keys, Halves& h)
    {
        std::uint64_t left = doubled(h.left);
        std::uint64_t w = doubled(h.right) ^ keys[0];
        roundsTo15<0>(keys, w, left);
        h = {static_cast<std::uint32_t>(w ^ keys[15]),
             static_cast<std::uint32_t>(K::lookups(w, left))};
    }

    // The sixteen rounds on N independent blocks at once, so that their lookups overlap. Without
    // the swap after each round, left ends as L16 and right as R16.
    template <std::size_t N, bool Encipher>
    static void sixteenRounds(Subkeys keys, Halves (&h)[N])
    {
        const auto odd = [keys](int i) { return static_cast<std::uint32_t>(keys[i]); };
        const auto even = [keys](int i) { return static_cast<std::uint32_t>(keys[i] >> 32); };
        // Separate arrays of scalars, which the compiler keeps in registers.
        std::uint32_t left[N];
        std::uint32_t right[N];
        for (std::size_t n = 0; n < N; ++n) {
            left[n] = h[n].left;
            right[n] = h[n].right;
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int a = Encipher ? 2 * i : 15 - 2 * i;
            const int b = Encipher ? 2 * i + 1 : 14 - 2 * i;
#pragma GCC unroll 4
            for (std::size_t n = 0; n < N; ++n)
                left[n] = round(left[n], right[n], odd(a), even(a));
#pragma GCC unroll 4
            for (std::size_t n = 0; n < N; ++n)
                right[n] = round(right[n], left[n], odd(b), even(b));
        }
        for (std::size_t n = 0; n < N; ++n)
            h[n] = {left[n], right[n]};
    }

    template <std::size_t N, bool Encipher>
    static void cryptN(Subkeys keys, const std::uint8_t* in, std::uint8_t* out)
    {
        Halves h[N];
        for (std::size_t n = 0; n < N; ++n)
            h[n] = K::enter(in + 8 * n);
        sixteenRounds<N, Encipher>(keys, h);
        for (std::size_t n = 0; n < N; ++n)
            K::leave(h[n], out + 8 * n);
    }

    template <bool Encipher>
    static void cryptBlocks(Subkeys keys, const std::uint8_t* in, std::uint8_t* out,
                            std::size_t count)
    {
        // Four blocks per pass keep the load units busy without running out of registers.
        constexpr std::size_t lanes = 4;
        std::size_t i = 0;
        for (; i + lanes <= count; i += lanes)
            cryptN<lanes, Encipher>(keys, in + 8 * i, out + 8 * i);
        for (; i < count; ++i)
            cryptN<1, Encipher>(keys, in + 8 * i, out + 8 * i);
    }

    static void encrypt(Subkeys keys, const std::uint8_t* in, std::uint8_t* out)
    {
        // A lone block: its latency is what a caller waits for, so it takes the chain's rounds.
        Halves h = K::enter(in);
        latencyRounds(keys, h);
        K::leave(h, out);
    }

    static void decrypt(Subkeys keys, const std::uint8_t* in, std::uint8_t* out)
    {
        cryptN<1, false>(keys, in, out);
    }

    static void encryptBlocks(Subkeys keys, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count)
    {
        cryptBlocks<true>(keys, in, out, count);
    }

    static void decryptBlocks(Subkeys keys, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count)
    {
        cryptBlocks<false>(keys, in, out, count);
    }

    // The chain alone at fifteen rounds of latency a block (representation 8). Between blocks, w15
    // is doubled(R15) xor K15 and left15 is doubled(L15) of the block before.
    static void chain(Subkeys keys, Block& chainValue, const std::uint8_t* blocks,
                      std::size_t count)
    {
        if (count == 0)
            return;
        const Halves start = K::enter(chainValue.data()); // IP(c) = (R16, L16) before
        std::uint64_t w15 = doubled(start.right) ^ keys[15];
        std::uint64_t left15 = 0;
        const std::uint64_t k15k0 = keys[15] ^ keys[0];
        // Rounds 1 to 15 of a block whose round-1 early term (doubled(L0) xor K1) is `early`.
        const auto rounds = [&](const Halves& p, std::uint64_t early) {
            std::uint64_t w = w15 ^ (doubled(p.right) ^ k15k0); // doubled(R0) xor K0
            std::uint64_t left = w ^ keys[0];
            w = K::lookups(w, early);
            roundsTo15<1>(keys, w, left);
            w15 = w;
            left15 = left;
        };
        const Halves first = K::enter(blocks);
        rounds(first, doubled(start.left) ^ doubled(first.left) ^ keys[1]);
        for (std::size_t b = 1; b < count; ++b) {
            // The blocks often come from a buffer that another thread has just written, and a
            // line that is not asked for early stalls the rounds when it arrives late: one request
            // for every 64 bytes, 256 bytes ahead.
            constexpr std::size_t ahead = 32;
            if (b % 8 == 0 && b + ahead < count)
                __builtin_prefetch(blocks + 8 * (b + ahead));
            const Halves p = K::enter(blocks + 8 * b);
            // Round 16 of the block before, folded into this block's early term.
            rounds(p, K::lookups(w15, left15 ^ doubled(p.left) ^ keys[1]));
        }
        const std::uint64_t r16 = K::lookups(w15, left15);
        K::leave(
            Halves{static_cast<std::uint32_t>(w15 ^ keys[15]), static_cast<std::uint32_t>(r16)},
            chainValue.data());
    }

    // The chain's rounds interleaved with those of the block on its own, on one core, which beats
    // the chain of representation 8 followed by the bulk pass (representation 10): lane 0 is the
    // chain, held between IP and IP^-1 as the pre-output R16 L16 of the block before, lane 1 the
    // block; independent, so they overlap.
    static void sealBlocks(Subkeys keys, Block& chainValue, const std::uint8_t* in,
                           std::uint8_t* out, std::size_t count)
    {
        // As if a block had just left the rounds with L16 R16 = IP(chain value) swapped.
        const Halves start = K::enter(chainValue.data());
        Halves state{start.right, start.left};
        for (std::size_t i = 0; i < count; ++i) {
            const Halves block = K::enter(in + 8 * i);
            Halves h[2] = {{state.right ^ block.left, state.left ^ block.right}, block};
            sixteenRounds<2, true>(keys, h);
            state = h[0];
            K::leave(h[1], out + 8 * i);
        }
        K::leave(state, chainValue.data());
    }

    static constexpr DesKernel kernel(const char* name)
    {
        return {name,     &K::enter,      &K::leave,      &K::lookups, &encrypt,
                &decrypt, &encryptBlocks, &decryptBlocks, &chain,      &sealBlocks};
    }
};

} // namespace cipher::kernel
