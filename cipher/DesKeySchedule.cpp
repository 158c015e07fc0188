// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/DesKeySchedule.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

[[maybe_unused]] uint64_t loadBlock(const uint8_t* p)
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

// A block between IP and IP^-1: its halves L and R, each held rotated right by 3, the form in
// which the rounds use them. Rotation and the permutations are linear, so a xor of two blocks is
// the xor of their halves.
struct Halves {
    uint32_t left;
    uint32_t right;
};

#if defined(__SSE2__) && defined(__x86_64__) && !defined(CIPHER_PORTABLE_ROUNDS)

// IP and IP^-1 with SSE2, whose byte-mask instruction gathers the top bit of each of 16 bytes in
// one step: about a third of the instructions of the shifts and masks below, and half the latency,
// which a lone block waits for in full. Shifting the block left by s brings bit s + 1 of every byte
// to the top (bits that cross into the next byte stay below it); with the block in the low and
// the high half at different shifts, one gather gives two bytes of a half.

// The block at `in` through IP, as the rounds hold it.
inline Halves enter(const uint8_t* in)
{
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    // Byte k of R (0 the most significant) is bit 2k + 1 of bytes 7..0, of L bit 2k + 2.
    const __m128i a = _mm_unpacklo_epi64(_mm_slli_epi64(x, 2), x);
    const auto gather = [](__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); };
    const uint32_t right = (gather(a) << 16) | gather(_mm_slli_epi64(a, 4));
    const uint32_t left = (gather(_mm_slli_epi64(a, 1)) << 16) | gather(_mm_slli_epi64(a, 5));
    return {std::rotr(left, 3), std::rotr(right, 3)};
}

// IP^-1 of the halves that went through the sixteen rounds (left L16, right R16), written to
// `out`. The pre-output block R16 L16 has its bytes interleaved so that byte i of the output is
// the gather of bit i (counted from the least significant) of every byte.
inline void leave(const Halves& h, uint8_t* out)
{
    const auto half = [](uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); };
    const __m128i v = _mm_unpacklo_epi8(half(std::rotl(h.right, 3)), half(std::rotl(h.left, 3)));
    const __m128i w = _mm_unpacklo_epi64(_mm_slli_epi64(v, 1), v);
    const auto gather = [](__m128i x) { return static_cast<uint64_t>(_mm_movemask_epi8(x)); };
    storeBlock(out, gather(_mm_slli_epi64(w, 6)) | (gather(_mm_slli_epi64(w, 4)) << 16) |
                        (gather(_mm_slli_epi64(w, 2)) << 32) | (gather(w) << 48));
}

#else

inline Halves enter(const uint8_t* in)
{
    uint32_t left = 0;
    uint32_t right = 0;
    initialPermutation(loadBlock(in), left, right);
    return {std::rotr(left, 3), std::rotr(right, 3)};
}

// The output block of halves that went through the sixteen rounds (left L16, right R16).
inline void leave(const Halves& h, uint8_t* out)
{
    storeBlock(out, finalPermutation(std::rotl(h.right, 3), std::rotl(h.left, 3)));
}

#endif

// left xor f(R, K), for halves held rotated right by 3 (SP is stored rotated alike). E is two views
// of R: as held it has the six bits of S-boxes 1, 3, 5, 7 at bit offsets 24, 16, 8, 0, and rotated
// left by 4 those of boxes 2, 4, 6, 8.
inline uint32_t round(uint32_t left, uint32_t right, uint32_t keyOdd, uint32_t keyEven)
{
    const uint32_t u = right ^ keyOdd;
    const uint32_t t = std::rotl(right, 4) ^ keyEven;
    // A tree, not a chain, so the lookups combine in few steps; `left` joins the half that is
    // ready first.
    const uint32_t odd = (left ^ (SP[0][u >> 24] ^ SP[2][(u >> 16) & 0xFF])) ^
                         (SP[4][(u >> 8) & 0xFF] ^ SP[6][u & 0xFF]);
    const uint32_t even =
        (SP[1][t >> 24] ^ SP[3][(t >> 16) & 0xFF]) ^ (SP[5][(t >> 8) & 0xFF] ^ SP[7][t & 0xFF]);
    return odd ^ even;
}

// Keeps a value in a register as it stands, so that the compiler cannot fold it into a longer
// chain of dependent operations. Costs no instruction.
template <class T>
inline T held(T value)
{
    asm("" : "+r"(value));
    return value;
}

// For the chain: SP and SP rotated left by 4 side by side, SP in the low half. A lookup gives both
// forms of a box's output, the one the lookups of boxes 1, 3, 5, 7 read and the one of 2, 4, 6, 8.
constexpr std::array<std::array<uint64_t, 256>, 8> makeDoubleSpTables()
{
    std::array<std::array<uint64_t, 256>, 8> doubled{};
    for (std::size_t s = 0; s < 8; ++s)
        for (std::size_t i = 0; i < 256; ++i)
            doubled[s][i] = uint64_t{SP[s][i]} | (uint64_t{std::rotl(SP[s][i], 4)} << 32);
    return doubled;
}

constexpr auto SP2 = makeDoubleSpTables();

// A half in both forms, as SP2 holds them.
constexpr uint64_t doubled(uint32_t half)
{
    return uint64_t{half} | (uint64_t{std::rotl(half, 4)} << 32);
}

// The xor of the eight lookups of a round whose keyed views are w (low half u = R xor Kodd, high
// half t = rotl(R, 4) xor Keven), and of `early`. Bytes 0 to 7 of w (0 the least significant)
// index the tables of boxes 7, 5, 3, 1, 8, 6, 4, 2: SP2[6], SP2[4], SP2[2], SP2[0], SP2[7], ...

// The addresses in the instructions below are whole 64-bit registers, so not for the x32 ABI.
#if defined(__x86_64__) && !defined(__ILP32__) && defined(__GNUC__) &&                             \
    !defined(CIPHER_PORTABLE_ROUNDS)

// On x86-64 the round is written out instruction by instruction, because its latency is the whole
// cost of the chain and compilers schedule it poorly. Every index is one or two single-cycle steps
// from w: bytes 0 and 1 are read straight from the register (al, ah), bytes 2 to 5 from copies
// shifted by 16 and 32, and bytes 6 and 7 from the register itself once byte-swapped, which needs
// no shift unit, so the two shifts and the swap all start at once. The lookups are listed in the
// order their indices are ready; the second of each pair is a xor straight from the table, which
// leaves fewer instructions in flight, and the tree pairs the four pairs as they arrive.
inline uint64_t lookups(uint64_t w, uint64_t early)
{
    uint64_t w2 = 0;
    uint64_t w4 = 0;
    uint64_t i6 = 0;
    uint64_t v0 = 0;
    uint64_t i1 = 0;
    uint64_t v2 = 0;
    uint64_t v4 = 0;
    asm("movq %%rax, %%rbx\n\t"
        "shrq $16, %%rbx\n\t"
        "movq %%rax, %%rcx\n\t"
        "shrq $32, %%rcx\n\t"
        "movzbl %%al, %k[v0]\n\t"
        "movzbl %%ah, %k[i1]\n\t"
        "bswapq %%rax\n\t"
        "movzbl %%bl, %k[v2]\n\t"
        "movzbl %%bh, %%ebx\n\t"
        "movzbl %%cl, %k[v4]\n\t"
        "movzbl %%ch, %%ecx\n\t"
        "movzbl %%ah, %%edx\n\t"
        "movzbl %%al, %%eax\n\t"
        "movq 6*2048(%[sp],%[v0],8), %[v0]\n\t"
        "xorq 4*2048(%[sp],%[i1],8), %[v0]\n\t"
        "movq 2*2048(%[sp],%[v2],8), %[v2]\n\t"
        "xorq 0*2048(%[sp],%%rbx,8), %[v2]\n\t"
        "movq 7*2048(%[sp],%[v4],8), %[v4]\n\t"
        "xorq 5*2048(%[sp],%%rcx,8), %[v4]\n\t"
        "movq 1*2048(%[sp],%%rax,8), %%rax\n\t"
        "xorq 3*2048(%[sp],%%rdx,8), %%rax\n\t"
        "xorq %[early], %[v0]\n\t"
        "xorq %[v2], %[v0]\n\t"
        "xorq %[v4], %%rax\n\t"
        "xorq %[v0], %%rax"
        // The byte registers ah and bh..dh cannot be used together with r8..r15, so i1 is rdi.
        : "+a"(w), "=&b"(w2), "=&c"(w4),
          "=&d"(i6), [v0] "=&r"(v0), [i1] "=&D"(i1), [v2] "=&r"(v2), [v4] "=&r"(v4)
        : [sp] "r"(SP2.data()), [early] "r"(early), "m"(SP2)
        : "cc");
    return w;
}

#else

// A balanced tree (the compiler would otherwise fold the lookups one after the other, eight
// dependent steps), the lookups whose index costs one step paired first.
inline uint64_t lookups(uint64_t w, uint64_t early)
{
    const uint64_t a = held(held(SP2[6][w & 0xFF]) ^ held(SP2[4][(w >> 8) & 0xFF]));
    const uint64_t b = held(held(SP2[1][w >> 56]) ^ early);
    const uint64_t c = held(held(SP2[0][(w >> 24) & 0xFF]) ^ held(SP2[2][(w >> 16) & 0xFF]));
    const uint64_t d = held(held(SP2[3][(w >> 48) & 0xFF]) ^ held(SP2[5][(w >> 40) & 0xFF]));
    const uint64_t e = held(SP2[7][(w >> 32) & 0xFF]);
    return held(held(a ^ b) ^ c) ^ held(d ^ e);
}

#endif

// The sixteen rounds of one block, as sixteenRounds<1, true> computes them, for a block alone
// (the chain), where only the latency counts. The lookups of a round are indexed by the keyed
// views of R in both forms; since R(i+1) = L(i) xor f, the views of the next round are the
// lookups xored with L(i) and K(i+1) in both forms, which are ready long before the lookups are:
// a round is the lookups and one tree, with no key and no rotation on its path.
// `keys` holds the subkeys of the sixteen rounds, Kodd in the low half and Keven in the high.
// Rounds First + 1 to 15: on entry w holds the keyed views of R(First) (doubled(R) xor K(First))
// and left is doubled(L(First)); on return w is doubled(R15) xor K15 and left is doubled(L15).
template <std::size_t First>
inline void roundsTo15(const uint64_t* keys, uint64_t& w, uint64_t& left)
{
#pragma GCC unroll 15
    for (std::size_t i = First; i < 15; ++i) {
        const uint64_t next = lookups(w, left ^ keys[i + 1]);
        left = w ^ keys[i];
        w = next;
    }
}

inline void chainRounds(const uint64_t* keys, Halves& h)
{
    uint64_t left = doubled(h.left);
    uint64_t w = doubled(h.right) ^ keys[0];
    roundsTo15<0>(keys, w, left);
    // Round 16 without the swap: L16 is R15, R16 is L15 xor f.
    h = {static_cast<uint32_t>(w ^ keys[15]), static_cast<uint32_t>(lookups(w, left))};
}

// The sixteen rounds on N independent blocks at once, so that their table lookups overlap.
// Without the swap after each round, left ends as L16 and right as R16.
template <std::size_t N, bool Encipher>
inline void sixteenRounds(const uint64_t* k, Halves (&h)[N])
{
    // Subkey pair i: Kodd in the low half, Keven in the high.
    const auto odd = [k](int i) { return static_cast<uint32_t>(k[i]); };
    const auto even = [k](int i) { return static_cast<uint32_t>(k[i] >> 32); };
    // Separate arrays of scalars, which the compiler keeps in registers.
    uint32_t left[N];
    uint32_t right[N];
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
inline void cryptN(const uint64_t* k, const uint8_t* input, uint8_t* output)
{
    Halves h[N];
    for (std::size_t n = 0; n < N; ++n)
        h[n] = enter(input + 8 * n);
    sixteenRounds<N, Encipher>(k, h);
    for (std::size_t n = 0; n < N; ++n)
        leave(h[n], output + 8 * n);
}

template <bool Encipher>
void cryptBlocks(const uint64_t* k, const uint8_t* input, uint8_t* output, std::size_t count)
{
    // Four blocks per pass keep the load units busy without running out of registers.
    constexpr std::size_t lanes = 4;
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        cryptN<lanes, Encipher>(k, input + 8 * i, output + 8 * i);
    for (; i < count; ++i)
        cryptN<1, Encipher>(k, input + 8 * i, output + 8 * i);
}

// The signature chain, c = DES(c xor block), kept between IP and IP^-1: IP(c) is the pre-output
// R16 L16 of the block before, so IP(c xor block) = (R16 xor IP(block).left, L16 xor
// IP(block).right). IP of a plain block does not wait for the chain, which leaves only the rounds
// on its path.
class Chain {
public:
    explicit Chain(const Block& start)
    {
        // Held as if a block had just left the rounds with L16 R16 = IP(start) swapped.
        const Halves h = enter(start.data());
        m_state = {h.right, h.left};
    }

    Halves next(const Halves& block) const
    {
        return {m_state.right ^ block.left, m_state.left ^ block.right};
    }
    void set(const Halves& afterRounds) { m_state = afterRounds; }
    void store(Block& out) const { leave(m_state, out.data()); }

private:
    Halves m_state{};
};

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

void DesKeySchedule::encrypt(const uint8_t* input, uint8_t* output) const
{
    // One block alone: its latency is what a caller waits for, so it takes the chain's rounds.
    Halves h = enter(input);
    chainRounds(m_subkeys.data(), h);
    leave(h, output);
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
    // The chain in the rounds' own terms. Block n + 1 enters the rounds as L0 = R16 xor P.left,
    // R0 = L16 xor P.right, and L16 is R15: R0 is ready once round 15 of block n is, and its
    // round-1 lookups start while round 16 of block n is still computing R16, which joins only as
    // that round's `early` xor. So a block costs fifteen rounds of latency, not sixteen, and the
    // halves never leave the doubled form between blocks. Between blocks, w15 is doubled(R15)
    // xor K15 and left15 is doubled(L15) of the block before.
    const uint64_t* k = m_subkeys.data();
    const Halves start = enter(chainValue.data()); // IP(c) = (R16, L16) before
    uint64_t w15 = doubled(start.right) ^ k[15];
    uint64_t left15 = 0;
    const uint64_t k15k0 = k[15] ^ k[0];
    // Rounds 1 to 15 of a block whose round-1 early term (doubled(L0) xor K1) is `early`.
    const auto rounds = [&](const Halves& p, uint64_t early) {
        uint64_t w = w15 ^ (doubled(p.right) ^ k15k0); // doubled(R0) xor K0
        uint64_t left = w ^ k[0];
        w = lookups(w, early);
        roundsTo15<1>(k, w, left);
        w15 = w;
        left15 = left;
    };
    if (count == 0)
        return;
    const Halves first = enter(blocks);
    rounds(first, doubled(start.left) ^ doubled(first.left) ^ k[1]);
    for (std::size_t b = 1; b < count; ++b) {
        // The blocks often come from a buffer that another thread has just written, and a line
        // that is not asked for early stalls the rounds when it arrives late: one request for
        // every 64 bytes, 256 bytes ahead.
        constexpr std::size_t ahead = 32;
        if (b % 8 == 0 && b + ahead < count)
            __builtin_prefetch(blocks + 8 * (b + ahead));
        const Halves p = enter(blocks + 8 * b);
        // Round 16 of the block before, folded into this block's early term.
        rounds(p, lookups(w15, left15 ^ doubled(p.left) ^ k[1]));
    }
    const uint64_t r16 = lookups(w15, left15);
    leave(Halves{static_cast<uint32_t>(w15 ^ k[15]), static_cast<uint32_t>(r16)},
          chainValue.data());
}

void DesKeySchedule::sealBlocks(Block& chainValue, const uint8_t* input, uint8_t* output,
                                std::size_t count) const
{
    const uint64_t* k = m_subkeys.data();
    Chain chain(chainValue);
    for (std::size_t i = 0; i < count; ++i) {
        // Lane 0 is the chain, lane 1 the block on its own: independent, so they overlap.
        const Halves block = enter(input + 8 * i);
        Halves h[2] = {chain.next(block), block};
        sixteenRounds<2, true>(k, h);
        chain.set(h[0]);
        leave(h[1], output + 8 * i);
    }
    chain.store(chainValue);
}

} // namespace cipher
