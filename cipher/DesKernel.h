// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/Des.h"

// The DES engine's one internal interface. DesKeySchedule derives the subkeys and hands every
// block operation to a kernel; a kernel is the whole set of operations built over one pair of
// primitives (the permutations IP and IP^-1, and the eight table lookups of a round). Two kernels
// exist, each in its own file:
//   portable  (DesPortableKernel.cpp)  shifts and masks for IP and IP^-1, the lookups in C++; built
//                                      everywhere
//   x86-64    (DesX86_64Kernel.cpp)    SSE2 for IP and IP^-1, the lookups written out in assembly;
//                                      built where CIPHER_X86_64_KERNEL is 1
// A kernel's primitives are chosen together, never one without the other, so no build mixes the
// SSE2 permutations with the C++ lookups or the reverse. kKernels, at the foot of this header, is
// the one place that picks the kernel the programs use (activeKernel(), its first) and lists every
// kernel built (kernels()), for the tests and the benchmark, which run the same tables over each.
//
// THE REPRESENTATIONS. Speeds are from cipher_bench (scripts/bench-ratios.py) on the build machine
// (AMD EPYC, Zen 3, about 3.2 GHz, cycles are wall clock times the clock); "chain" is BM_Chain,
// "block" BM_PreparedKeyBlock, "key" BM_DesBlock, "kernel" the BM_Kernel* rows.
//
// 1. Rotated halves. Between IP and IP^-1 a block is its halves L and R (bit 1 of a half its most
//    significant bit), each held rotated right by 3 (Halves). In that form the six bits that E
//    gives S-box 1 are bits 24..29 of R, those of boxes 3, 5, 7 bits 16..21, 8..13 and 0..5, and
//    R rotated left by 4 has the bits of boxes 2, 4, 6, 8 at the same places: E costs one rotation
//    and no shift or mask per box. The SP tables are stored rotated alike, so a round's output is
//    already in the held form. The first block routine was built this way; there is no measurement
//    of the unrotated form to compare.
//
// 2. Byte-indexed SP tables. SP[s][v] is P applied to the output of S-box s + 1 for the six input
//    bits v & 63 (first bit most significant), rotated as in 1. A table has 256 entries and repeats
//    every 64, so a whole byte of a keyed half indexes it with no mask: one instruction fewer per
//    lookup, eight per round, at 8 KiB of tables, which stay in L1.
//
// 3. Subkey packing. Round i's 48-bit subkey is one 64-bit word keys[i]: the six bits of boxes
//    1, 3, 5, 7 at bits 24, 16, 8, 0 of the low half (Kodd), of boxes 2, 4, 6, 8 at the same bits
//    of the high half (Keven), so that R xor Kodd and rotl(R, 4) xor Keven are the round's indexes
//    at once. Deriving the words (DesKeySchedule::setKey) xors PC1 of each key byte from a table,
//    rotates C and D for every round from the first by the shifts so far (no round waits for the
//    one before; unrolled, every rotation is by a constant) and joins eight PC2 lookups of 7-bit
//    chunks as a tree: 166 cycles a key instead of 393, measured on its own; with 6 and 7, key went
//    from 0.92 to 1.50 times OpenSSL.
//
// 4. The doubled form, for rounds that wait on each other (the chain, a lone block). A half h is
//    held as doubled(h) = h | rotl(h, 4) << 32, and SP2[s][v] = doubled(SP[s][v]), so that the
//    lookups of one round, xored together, are already the next round's half in both forms: the
//    next round's indexes are that xor and the subkey word, with no rotation and no key on the
//    round's path, since L and K of the next round are xored in early, while the lookups are still
//    out. With the lookups joined as a tree in the order their indexes are ready, the chain's round
//    went from over 15 cycles to about 14 (chain).
//
// 5. The byte-to-box order of w. The lookups of a round read w = doubled(R) xor keys[i]; its bytes
//    0 to 7 (0 the least significant) index the tables of boxes 7, 5, 3, 1, 8, 6, 4, 2, that is
//    SP2[6], SP2[4], SP2[2], SP2[0], SP2[7], SP2[5], SP2[3], SP2[1]. lookups(w, early) returns
//    early xor the eight lookups.
//
// 6. The x86-64 lookups, written out: every index at most two single-cycle steps from w (bytes 0
//    and 1 straight from al and ah, bytes 2 to 5 from copies shifted by 16 and 32, bytes 6 and 7
//    from w byte-swapped in its own register, which needs no shift unit), the second lookup of each
//    pair a xor straight from memory (four instructions fewer a round, 3 to 4 percent off the
//    chain), and the pairs joined as a two-level tree as they arrive. The chain's round takes
//    12.9 cycles, against 12.5 to 13 for eight loads and a three-level xor tree alone, the floor
//    on this core; with 8, the chain went from 109.9 to 131.3 MB/s. With 7, this kernel runs the
//    chain 18 percent faster than the portable one (BM_KernelChain 119 against 101 MB/s in one
//    run, 123 against 107 in another) and the lone block 14 to 34 percent (BM_KernelBlock 104
//    against 91, 111 against 83).
//
// 7. SSE2 IP and IP^-1. _mm_movemask_epi8 gathers the top bit of every byte of a block shifted by
//    s, so one gather gives two bytes of a half: a third of the instructions of the shifts and
//    masks, and half their latency, which a lone block waits for in full; with 6, the block went
//    from 102.6 to 120.7 MB/s, 1.30 to 1.52 times OpenSSL.
//
// 8. The chain at fifteen rounds a block. The chaining value stays between IP and IP^-1: IP(c) is
//    the pre-output R16 L16 of the block before, so block n + 1 enters as L0 = R16 xor P.left and
//    R0 = L16 xor P.right, where L16 is R15. R0 is ready once round 15 is, and round 1's lookups
//    start while round 16 still computes R16, which joins as round 1's early term. The chain reads
//    its input 256 bytes ahead: from a buffer another thread has just filled it ran a sixth slower
//    than from its own cache.
//
// 9. Independent blocks (the bulk routines) are bound by the work of their rounds, not by latency:
//    they run the 32-bit rounds of 1 and 2 on four blocks at once, so that the lookups of one
//    block overlap those of the others (about 154 cycles a block).
//
// 10. Two chain algorithms, each kept where it is the faster (measured in one run each, the
//    machine shared with other builds). The chain alone, as the pipeline's chain thread runs it,
//    takes 8: BM_Chain ran at 104 MB/s, where the chain's 32-bit rounds of 1 alone ran at 88.
//    Sealing on one thread (a file too small to share) interleaves the chain's 32-bit rounds with
//    those of the block on its own, two independent lanes of sixteenRounds: BM_SealOneCore-
//    Interleaved ran at 66 to 71 MB/s, BM_SealOneCoreChainThenBlocks (the chain of 8, then the
//    bulk pass of 9) at 60 to 63.
//    The chain of 8 with the block's rounds interleaved round for round was tried as a third way
//    and dropped: 51 MB/s, where the two lanes ran at 67 in the same run.
namespace cipher::kernel {

// The x86-64 kernel needs 64-bit registers for its addresses (so not the x32 ABI), SSE2 (every
// x86-64 processor has it) and the GNU form of inline assembly.
#if defined(__x86_64__) && !defined(__ILP32__) && defined(__SSE2__) && defined(__GNUC__)
#define CIPHER_X86_64_KERNEL 1
#else
#define CIPHER_X86_64_KERNEL 0
#endif

// A block between IP and IP^-1, as in 1. Rotation and the permutations are linear, so a xor of two
// blocks is the xor of their halves.
struct Halves {
    std::uint32_t left;
    std::uint32_t right;
};

// The sixteen subkey words of a key, round 1 first, packed as in 3.
using Subkeys = const std::uint64_t*;

// One kernel: its primitives, and the block operations built over them. Every operation gives the
// same results as every other kernel's; a block output may be its input.
struct DesKernel {
    const char* name;

    // IP of the block at `in`, as the rounds hold it.
    Halves (*enter)(const std::uint8_t* in);
    // IP^-1 of the halves L16 R16 that left the rounds (the pre-output block is R16 L16).
    void (*leave)(const Halves& h, std::uint8_t* out);
    // early xor the eight lookups of w, as in 5.
    std::uint64_t (*lookups)(std::uint64_t w, std::uint64_t early);

    void (*encrypt)(Subkeys keys, const std::uint8_t* in, std::uint8_t* out);
    void (*decrypt)(Subkeys keys, const std::uint8_t* in, std::uint8_t* out);
    void (*encryptBlocks)(Subkeys keys, const std::uint8_t* in, std::uint8_t* out,
                          std::size_t count);
    void (*decryptBlocks)(Subkeys keys, const std::uint8_t* in, std::uint8_t* out,
                          std::size_t count);
    // chain = DES(chain xor block) for each of `count` blocks in turn.
    void (*chain)(Subkeys keys, Block& chainValue, const std::uint8_t* blocks, std::size_t count);
    // encryptBlocks and chain over the same blocks in one pass; `out` does not overlap `in`.
    void (*sealBlocks)(Subkeys keys, Block& chainValue, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t count);
};

extern const DesKernel kPortableKernel;
#if CIPHER_X86_64_KERNEL
extern const DesKernel kX86_64Kernel;
#endif

// The one choice of kernel: every kernel of this build, the one the programs use first.
#if CIPHER_X86_64_KERNEL
inline constexpr std::array<const DesKernel*, 2> kKernels = {&kX86_64Kernel, &kPortableKernel};
#else
inline constexpr std::array<const DesKernel*, 1> kKernels = {&kPortableKernel};
#endif

// The kernel of this build: the x86-64 one where it is built, else the portable one.
inline const DesKernel& activeKernel()
{
    return *kKernels.front();
}

// Every kernel of this build, the active one first, for the tests and the benchmark.
inline std::span<const DesKernel* const> kernels()
{
    return kKernels;
}

} // namespace cipher::kernel
