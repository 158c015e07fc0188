// SPDX-License-Identifier: GPL-3.0-or-later
// The portable kernel: IP and IP^-1 as shifts and masks, the lookups of a round in C++. Built on
// every processor, and the kernel of every build without a kernel of its own.
#include <bit>
#include <cstring>

#include "cipher/DesRounds.h"

namespace cipher::kernel {

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// Transposes the 8x8 bit matrix whose rows are the bytes of x.
constexpr uint64_t transpose8(uint64_t x)
{
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// The bytes 1, 3, 5, 7 (counted from the most significant) of x, packed into 32 bits.
constexpr uint32_t oddBytes(uint64_t x)
{
    x &= 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(x | (x >> 16));
}

// The inverse of oddBytes: the four bytes of w spread to the bytes 1, 3, 5, 7 of the result.
constexpr uint64_t spreadOdd(uint32_t w)
{
    uint64_t x = w;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// IP. `reversed` holds the block's bytes with byte 0 least significant (a little-endian load), so
// byte i of the block is row 7 - i; the transpose makes row k the (k + 1)-th bit of every byte,
// which IP takes in the order 2, 4, 6, 8 for L and 1, 3, 5, 7 for R.
constexpr void initialPermutation(uint64_t reversed, uint32_t& left, uint32_t& right)
{
    const uint64_t z = transpose8(reversed);
    left = oddBytes(z);
    right = oddBytes(z >> 8);
}

// IP^-1 of the pre-output block `first` `second` (that is R16 L16), in the same byte order.
constexpr uint64_t finalPermutation(uint32_t first, uint32_t second)
{
    return transpose8(spreadOdd(first) | (spreadOdd(second) << 8));
}

// Bit n (1-based, bit 1 the most significant of byte 0) of a block held as by a little-endian
// load.
constexpr int blockBit(uint64_t reversed, int n)
{
    const int byte = (n - 1) / 8;
    const int bit = 7 - (n - 1) % 8;
    return static_cast<int>((reversed >> (8 * byte + bit)) & 1u);
}

constexpr uint64_t blockWithBit(int n)
{
    return uint64_t{1} << (8 * ((n - 1) / 8) + 7 - (n - 1) % 8);
}

// The permutations above are linear, so checking them on every single-bit block proves them equal
// to the tables IP and IP^-1.
constexpr bool initialPermutationMatchesTable()
{
    for (int n = 1; n <= 64; ++n) {
        uint32_t left = 0;
        uint32_t right = 0;
        initialPermutation(blockWithBit(n), left, right);
        for (int j = 1; j <= 64; ++j) {
            const uint32_t half = j <= 32 ? left : right;
            const int got = static_cast<int>((half >> (32 - (j <= 32 ? j : j - 32))) & 1u);
            if (got != (fips46::IP[j - 1] == n ? 1 : 0))
                return false;
        }
    }
    return true;
}

constexpr bool finalPermutationMatchesTable()
{
    for (int n = 1; n <= 64; ++n) {
        const uint32_t first = n <= 32 ? uint32_t{1} << (32 - n) : 0;
        const uint32_t second = n > 32 ? uint32_t{1} << (64 - n) : 0;
        const uint64_t out = finalPermutation(first, second);
        for (int j = 1; j <= 64; ++j)
            if (blockBit(out, j) != (fips46::IP_INV[j - 1] == n ? 1 : 0))
                return false;
    }
    return true;
}

static_assert(initialPermutationMatchesTable());
static_assert(finalPermutationMatchesTable());

// Keeps a value in a register as it stands, so that the compiler cannot fold it into a longer
// chain of dependent operations. Costs no instruction.
template <class T>
inline T held(T value)
{
    asm("" : "+r"(value));
    return value;
}

struct Portable {
    static Halves enter(const uint8_t* in)
    {
        uint64_t v;
        std::memcpy(&v, in, 8);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        uint32_t left = 0;
        uint32_t right = 0;
        initialPermutation(v, left, right);
        return {std::rotr(left, 3), std::rotr(right, 3)};
    }

    static void leave(const Halves& h, uint8_t* out)
    {
        uint64_t v = finalPermutation(std::rotl(h.right, 3), std::rotl(h.left, 3));
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        std::memcpy(out, &v, 8);
    }

    // A balanced tree (the compiler would otherwise fold the lookups one after the other, eight
    // dependent steps), the lookups whose index costs one step paired first.
    static uint64_t lookups(uint64_t w, uint64_t early)
    {
        const uint64_t a = held(held(SP2[6][w & 0xFF]) ^ held(SP2[4][(w >> 8) & 0xFF]));
        const uint64_t b = held(held(SP2[1][w >> 56]) ^ early);
        const uint64_t c = held(held(SP2[0][(w >> 24) & 0xFF]) ^ held(SP2[2][(w >> 16) & 0xFF]));
        const uint64_t d = held(held(SP2[3][(w >> 48) & 0xFF]) ^ held(SP2[5][(w >> 40) & 0xFF]));
        const uint64_t e = held(SP2[7][(w >> 32) & 0xFF]);
        return held(held(a ^ b) ^ c) ^ held(d ^ e);
    }
};

} // namespace

constinit const DesKernel kPortableKernel = Rounds<Portable>::kernel("portable");

} // namespace cipher::kernel
