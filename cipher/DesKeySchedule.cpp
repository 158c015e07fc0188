#include "cipher/DesKeySchedule.h"

#include <bit>
#include <cstring>

#include "cipher/DesTables.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// The S-boxes joined with P: SP[s][v] is P applied to the output of box s + 1 for the six input
// bits v (first bit most significant), placed where that box's four bits land after P, and then
// rotated right by 3, the form in which the rounds hold L and R. A table is indexed by a whole byte
// whose two top bits do not matter, so a lookup needs no mask.
constexpr std::array<std::array<uint32_t, 256>, 8> makeSpTables()
{
    std::array<std::array<uint32_t, 256>, 8> sp{};
    for (int s = 0; s < 8; ++s) {
        for (int index = 0; index < 256; ++index) {
            const int v = index & 63;
            const int row = ((v >> 4) & 2) | (v & 1);
            const int column = (v >> 1) & 15;
            const uint32_t sboxOut = uint32_t{fips46::S[s][row][column]} << (28 - 4 * s);
            uint32_t permuted = 0;
            for (int j = 0; j < 32; ++j)
                permuted |= ((sboxOut >> (32 - fips46::P[j])) & 1u) << (31 - j);
            sp[s][index] = (permuted >> 3) | (permuted << 29);
        }
    }
    return sp;
}

constexpr auto SP = makeSpTables();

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

uint64_t loadBlock(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

void storeBlock(uint8_t* p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Bit n (1-based, bit 1 the most significant of byte 0) of a block held as by loadBlock.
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

// f(R, K), rotated right by 3, for a half held rotated right by 3. E is two views of that half:
// as held it has the six bits of S-boxes 1, 3, 5, 7 at bit offsets 24, 16, 8, 0, and rotated left
// by 4 those of boxes 2, 4, 6, 8.
inline uint32_t roundFunction(uint32_t rotatedR, uint32_t keyOdd, uint32_t keyEven)
{
    const uint32_t u = rotatedR ^ keyOdd;
    const uint32_t t = std::rotl(rotatedR, 4) ^ keyEven;
    // Grouped as a tree, not a chain, so the eight lookups combine in three steps.
    return ((SP[0][u >> 24] ^ SP[2][(u >> 16) & 0xFF]) ^
            (SP[4][(u >> 8) & 0xFF] ^ SP[6][u & 0xFF])) ^
           ((SP[1][t >> 24] ^ SP[3][(t >> 16) & 0xFF]) ^
            (SP[5][(t >> 8) & 0xFF] ^ SP[7][t & 0xFF]));
}

// The sixteen rounds on N independent blocks at once, so that their table lookups overlap.
// After an even number of rounds without the swap, left holds L16 and right R16.
template <std::size_t N, bool Encipher>
inline void rounds(const uint32_t* k, uint32_t (&left)[N], uint32_t (&right)[N])
{
    for (std::size_t n = 0; n < N; ++n) {
        left[n] = std::rotr(left[n], 3);
        right[n] = std::rotr(right[n], 3);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const int a = Encipher ? 4 * i : 30 - 4 * i;
        const int b = Encipher ? 4 * i + 2 : 28 - 4 * i;
        for (std::size_t n = 0; n < N; ++n)
            left[n] ^= roundFunction(right[n], k[a], k[a + 1]);
        for (std::size_t n = 0; n < N; ++n)
            right[n] ^= roundFunction(left[n], k[b], k[b + 1]);
    }
    for (std::size_t n = 0; n < N; ++n) {
        left[n] = std::rotl(left[n], 3);
        right[n] = std::rotl(right[n], 3);
    }
}

template <std::size_t N, bool Encipher>
inline void cryptN(const uint32_t* k, const uint8_t* input, uint8_t* output)
{
    uint32_t left[N];
    uint32_t right[N];
    for (std::size_t n = 0; n < N; ++n)
        initialPermutation(loadBlock(input + 8 * n), left[n], right[n]);
    rounds<N, Encipher>(k, left, right);
    for (std::size_t n = 0; n < N; ++n)
        storeBlock(output + 8 * n, finalPermutation(right[n], left[n]));
}

template <bool Encipher>
void cryptBlocks(const uint32_t* k, const uint8_t* input, uint8_t* output, std::size_t count)
{
    // Four blocks per pass keep the load units busy without running out of registers.
    constexpr std::size_t lanes = 4;
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        cryptN<lanes, Encipher>(k, input + 8 * i, output + 8 * i);
    for (; i < count; ++i)
        cryptN<1, Encipher>(k, input + 8 * i, output + 8 * i);
}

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
    uint32_t c = 0;
    uint32_t d = 0;
    for (int j = 0; j < 28; ++j) {
        const int bc = fips46::PC1[j] - 1;
        const int bd = fips46::PC1[28 + j] - 1;
        c = (c << 1) | ((key[bc / 8] >> (7 - bc % 8)) & 1u);
        d = (d << 1) | ((key[bd / 8] >> (7 - bd % 8)) & 1u);
    }
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < fips46::SHIFTS[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFFu;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFFu;
        }
        const uint64_t cd = (uint64_t{c} << 28) | d;
        uint64_t subkey = 0; // K1..K48, K1 most significant
        for (int j = 0; j < 48; ++j)
            subkey = (subkey << 1) | ((cd >> (56 - fips46::PC2[j])) & 1u);
        uint32_t odd = 0;
        uint32_t even = 0;
        for (int s = 0; s < 8; ++s) {
            const uint32_t group = static_cast<uint32_t>(subkey >> (42 - 6 * s)) & 63u;
            const int shift = 24 - 8 * (s / 2);
            (s % 2 == 0 ? odd : even) |= group << shift;
        }
        m_subkeys[2 * round] = odd;
        m_subkeys[2 * round + 1] = even;
    }
}

void DesKeySchedule::encrypt(const uint8_t* input, uint8_t* output) const
{
    cryptN<1, true>(m_subkeys.data(), input, output);
}

void DesKeySchedule::decrypt(const uint8_t* input, uint8_t* output) const
{
    cryptN<1, false>(m_subkeys.data(), input, output);
}

void DesKeySchedule::encryptBlocks(const uint8_t* input, uint8_t* output, std::size_t count) const
{
    cryptBlocks<true>(m_subkeys.data(), input, output, count);
}

void DesKeySchedule::decryptBlocks(const uint8_t* input, uint8_t* output, std::size_t count) const
{
    cryptBlocks<false>(m_subkeys.data(), input, output, count);
}

void DesKeySchedule::chain(Block& chainValue, const uint8_t* blocks, std::size_t count) const
{
    const uint32_t* k = m_subkeys.data();
    uint64_t state = loadBlock(chainValue.data());
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t left[1];
        uint32_t right[1];
        initialPermutation(state ^ loadBlock(blocks + 8 * i), left[0], right[0]);
        rounds<1, true>(k, left, right);
        state = finalPermutation(right[0], left[0]);
    }
    storeBlock(chainValue.data(), state);
}

void DesKeySchedule::sealBlocks(Block& chainValue, const uint8_t* input, uint8_t* output,
                                std::size_t count) const
{
    const uint32_t* k = m_subkeys.data();
    uint64_t state = loadBlock(chainValue.data());
    for (std::size_t i = 0; i < count; ++i) {
        // Lane 0 is the chain, lane 1 the block on its own: independent, so they overlap.
        const uint64_t block = loadBlock(input + 8 * i);
        uint32_t left[2];
        uint32_t right[2];
        initialPermutation(state ^ block, left[0], right[0]);
        initialPermutation(block, left[1], right[1]);
        rounds<2, true>(k, left, right);
        state = finalPermutation(right[0], left[0]);
        storeBlock(output + 8 * i, finalPermutation(right[1], left[1]));
    }
    storeBlock(chainValue.data(), state);
}

} // namespace cipher
