// SPDX-License-Identifier: GPL-3.0-or-later
// The x86-64 kernel: IP and IP^-1 with SSE2, the lookups of a round written out instruction by
// instruction (representations 6 and 7 of DesKernel.h). Empty where CIPHER_X86_64_KERNEL is 0.
#include "cipher/DesKernel.h"

#if CIPHER_X86_64_KERNEL

#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "cipher/DesRounds.h"

namespace cipher::kernel {

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

struct X86_64 {
    // Shifting the block left by s brings bit s + 1 of every byte to the top (bits that cross
    // into the next byte stay below it); with the block in the low and the high half at different
    // shifts, one gather gives two bytes of a half.
    static Halves enter(const uint8_t* in)
    {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        // Byte k of R (0 the most significant) is bit 2k + 1 of bytes 7..0, of L bit 2k + 2.
        const __m128i a = _mm_unpacklo_epi64(_mm_slli_epi64(x, 2), x);
        const auto gather = [](__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); };
        const uint32_t right = (gather(a) << 16) | gather(_mm_slli_epi64(a, 4));
        const uint32_t left = (gather(_mm_slli_epi64(a, 1)) << 16) | gather(_mm_slli_epi64(a, 5));
        return {std::rotr(left, 3), std::rotr(right, 3)};
    }

    // The pre-output block R16 L16 has its bytes interleaved so that byte i of the output is the
    // gather of bit i (counted from the least significant) of every byte.
    static void leave(const Halves& h, uint8_t* out)
    {
        const auto half = [](uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); };
        const __m128i v =
            _mm_unpacklo_epi8(half(std::rotl(h.right, 3)), half(std::rotl(h.left, 3)));
        const __m128i w = _mm_unpacklo_epi64(_mm_slli_epi64(v, 1), v);
        const auto gather = [](__m128i x) { return static_cast<uint64_t>(_mm_movemask_epi8(x)); };
        const uint64_t block = gather(_mm_slli_epi64(w, 6)) | (gather(_mm_slli_epi64(w, 4)) << 16) |
                               (gather(_mm_slli_epi64(w, 2)) << 32) | (gather(w) << 48);
        std::memcpy(out, &block, 8); // x86-64 is little-endian: byte 0 the least significant
    }

    // The round's latency is the whole cost of the chain, and compilers schedule it poorly. The
    // lookups are listed in the order their indices are ready; the second of each pair is a xor
    // straight from the table, and the tree pairs the four pairs as they arrive.
    static uint64_t lookups(uint64_t w, uint64_t early)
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
            // The byte registers ah and bh..dh cannot be used together with r8..r15, so i1 is
            // rdi.
            : "+a"(w), "=&b"(w2), "=&c"(w4),
              "=&d"(i6), [v0] "=&r"(v0), [i1] "=&D"(i1), [v2] "=&r"(v2), [v4] "=&r"(v4)
            : [sp] "r"(SP2.data()), [early] "r"(early), "m"(SP2)
            : "cc");
        return w;
    }
};

} // namespace

constinit const DesKernel kX86_64Kernel = Rounds<X86_64>::kernel("x86-64");

} // namespace cipher::kernel

#endif
