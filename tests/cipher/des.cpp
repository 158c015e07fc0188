// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "DesOracle.h"
#include "HexTable.h"
#include "cipher/Des.h"
#include "cipher/DesKernel.h"
#include "cipher/DesKeySchedule.h"
#include "cipher/DesTables.h"

namespace cipher::kernel {

// A kernel is shown by its name in the test's messages.
void PrintTo(const DesKernel* kernel, std::ostream* out)
{
    *out << kernel->name;
}

} // namespace cipher::kernel

// Every table of cases runs over each kernel of the build (cipher/DesKernel.h), the one the
// programs use and the portable one, so a kernel that a build never takes is tested as well.
namespace {

using cipher::Block;
using cipher::kernel::DesKernel;

Block blockFromHex(const std::string& hex)
{
    const std::string bytes = hex_table::fromHex(hex);
    EXPECT_EQ(bytes.size(), 8u) << hex;
    Block b{};
    std::memcpy(b.data(), bytes.data(), std::min<std::size_t>(8, bytes.size()));
    return b;
}

std::string hexOf(const Block& b)
{
    return hex_table::toHex(std::string(b.begin(), b.end()));
}

// DES on one block by a kernel, its subkeys derived for the call as DesBlock derives them.
Block des(const DesKernel& kernel, const Block& in, const Block& key, bool encipher)
{
    const cipher::DesKeySchedule schedule(key.data(), kernel);
    Block out{};
    if (encipher)
        schedule.encrypt(in.data(), out.data());
    else
        schedule.decrypt(in.data(), out.data());
    return out;
}

Block oracle(const Block& in, const Block& key, bool encipher)
{
    Block out{};
    des_oracle::desBlock(in.data(), out.data(), key.data(), encipher);
    return out;
}

Block randomBlock(std::mt19937_64& rng)
{
    const std::uint64_t v = rng();
    Block b{};
    std::memcpy(b.data(), &v, 8);
    return b;
}

std::string kernelName(const testing::TestParamInfo<const DesKernel*>& info)
{
    std::string name = info.param->name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class Kernel : public testing::TestWithParam<const DesKernel*> {
protected:
    const DesKernel& kernel() const { return *GetParam(); }
    Block des(const Block& in, const Block& key, bool encipher) const
    {
        return ::des(kernel(), in, key, encipher);
    }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, testing::ValuesIn(cipher::kernel::kernels()), kernelName);

TEST_P(Kernel, FipsPub81EcbExampleFirstBlock)
{
    const Block key = blockFromHex("0123456789abcdef");
    const Block plain = {'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
    EXPECT_EQ(hexOf(plain), "4e6f772069732074");
    EXPECT_EQ(hexOf(des(plain, key, true)), "3fa40e8a984d4815");
    EXPECT_EQ(des(blockFromHex("3fa40e8a984d4815"), key, false), plain);
}

// One known answer, both ways, by the kernel and by the oracle: the oracle is checked against the
// same answers, so that it can judge what they do not cover.
void expectKnownAnswer(const DesKernel& kernel, const Block& key, const Block& plain,
                       const Block& sealed)
{
    EXPECT_EQ(des(kernel, plain, key, true), sealed);
    EXPECT_EQ(des(kernel, sealed, key, false), plain);
    EXPECT_EQ(oracle(plain, key, true), sealed);
    EXPECT_EQ(oracle(sealed, key, false), plain);
}

TEST_P(Kernel, KnownAnswersBothDirections)
{
    const auto rows = hex_table::readRows(TEST_DATA_DIR "/des-ecb.tsv");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        SCOPED_TRACE("key " + row[0] + " plain " + row[1]);
        expectKnownAnswer(kernel(), blockFromHex(row[0]), blockFromHex(row[1]),
                          blockFromHex(row[2]));
    }
}

// The block with only bit n set (1-based, bit 1 the most significant of byte 0).
Block singleBit(int n)
{
    Block b{};
    des_oracle::writeBit(b.data(), n, 1);
    return b;
}

// The published validation tables of NIST SP 800-17, each row both ways. The file is checked as
// well as the kernel: every table has all its rows, and the generated ones hold what the
// publication generates them from, one set bit each.
TEST_P(Kernel, PublishedValidationTablesBothDirections)
{
    struct Row {
        Block key, plain, sealed;
    };
    std::map<std::string, std::vector<Row>> tables;
    for (const auto& row : hex_table::readRows(TEST_DATA_DIR "/des-sp800-17.tsv")) {
        ASSERT_EQ(row.size(), 4u);
        SCOPED_TRACE(row[0] + ": key " + row[1] + " plain " + row[2]);
        const Row r{blockFromHex(row[1]), blockFromHex(row[2]), blockFromHex(row[3])};
        expectKnownAnswer(kernel(), r.key, r.plain, r.sealed);
        tables[row[0]].push_back(r);
    }
    const std::map<std::string, std::size_t> expectedRows = {{"variable-plaintext", 64},
                                                             {"inverse-permutation", 64},
                                                             {"variable-key", 56},
                                                             {"permutation-operation", 32},
                                                             {"substitution-table", 19}};
    std::map<std::string, std::size_t> rows;
    for (const auto& [name, table] : tables)
        rows[name] = table.size();
    ASSERT_EQ(rows, expectedRows);

    // The key whose every byte is 01: all 56 key bits clear, the parity bits odd.
    const Block zeroKey = blockFromHex("0101010101010101");
    const Block zero{};
    for (int n = 1; n <= 64; ++n) {
        SCOPED_TRACE("bit " + std::to_string(n));
        const Row& vp = tables["variable-plaintext"][n - 1];
        EXPECT_EQ(vp.key, zeroKey);
        EXPECT_EQ(vp.plain, singleBit(n));
        // The inverse permutation's plain blocks are the variable plaintexts' results.
        const Row& ip = tables["inverse-permutation"][n - 1];
        EXPECT_EQ(ip.key, zeroKey);
        EXPECT_EQ(ip.plain, vp.sealed);
        EXPECT_EQ(ip.sealed, singleBit(n));
    }
    // One key bit set in turn, the parity bits skipped; a byte with its key bit set has an even
    // parity bit, 0.
    std::size_t row = 0;
    for (int n = 1; n <= 64; ++n) {
        if (n % 8 == 0)
            continue;
        SCOPED_TRACE("key bit " + std::to_string(n));
        const auto byte = static_cast<std::size_t>((n - 1) / 8);
        Block key = zeroKey;
        key[byte] = singleBit(n)[byte];
        const Row& vk = tables["variable-key"][row++];
        EXPECT_EQ(vk.key, key);
        EXPECT_EQ(vk.plain, zero);
    }
    for (const Row& po : tables["permutation-operation"])
        EXPECT_EQ(po.plain, zero);
}

TEST_P(Kernel, MatchesOracleOnRandomBlocksAndKeys)
{
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 4000; ++i) {
        const Block key = randomBlock(rng);
        const Block in = randomBlock(rng);
        const bool encipher = (i % 2) == 0;
        ASSERT_EQ(des(in, key, encipher), oracle(in, key, encipher)) << "case " << i;
        ASSERT_EQ(des(des(in, key, true), key, false), in) << "case " << i;
    }
}

TEST_P(Kernel, ParityBitsAreNeverRead)
{
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 8; ++trial) {
        const Block key = randomBlock(rng);
        const Block in = randomBlock(rng);
        const Block expected = des(in, key, true);
        for (int byte = 0; byte < 8; ++byte) {
            Block flipped = key;
            flipped[byte] ^= 0x01;
            EXPECT_EQ(des(in, flipped, true), expected) << "byte " << byte;
            EXPECT_EQ(des(expected, flipped, false), in) << "byte " << byte;
            // Any other bit of the key does matter.
            Block changed = key;
            changed[byte] ^= 0x02;
            EXPECT_NE(des(in, changed, true), expected) << "byte " << byte;
        }
        Block allFlipped = key;
        for (auto& b : allFlipped)
            b ^= 0x01;
        EXPECT_EQ(des(in, allFlipped, true), expected);
    }
}

TEST_P(Kernel, KeysTakeEffectAtOnceWhenTheyAlternate)
{
    // Every call uses the key it is given, never the subkeys of a key used before.
    std::mt19937_64 rng(99);
    const Block a = randomBlock(rng);
    const Block b = randomBlock(rng);
    const Block in = randomBlock(rng);
    for (int i = 0; i < 6; ++i) {
        const Block& key = (i % 2) ? b : a;
        EXPECT_EQ(des(in, key, true), oracle(in, key, true)) << i;
    }
}

TEST_P(Kernel, OutputMayBeTheInput)
{
    std::mt19937_64 rng(3);
    for (bool encipher : {true, false}) {
        const Block key = randomBlock(rng);
        const Block in = randomBlock(rng);
        const cipher::DesKeySchedule schedule(key.data(), kernel());
        Block buffer = in;
        if (encipher)
            schedule.encrypt(buffer.data(), buffer.data());
        else
            schedule.decrypt(buffer.data(), buffer.data());
        EXPECT_EQ(buffer, des(in, key, encipher));
    }
}

// The public routine is the build's kernel, under the key of each call, in place or not.
TEST(DesBlock, IsTheActiveKernelUnderTheKeyOfEachCall)
{
    const DesKernel& active = cipher::kernel::activeKernel();
    const auto all = cipher::kernel::kernels();
    EXPECT_EQ(&active, all.front());
    EXPECT_STREQ(active.name, CIPHER_X86_64_KERNEL ? "x86-64" : "portable");
    EXPECT_STREQ(all.back()->name, "portable");
    EXPECT_EQ(all.size(), CIPHER_X86_64_KERNEL ? 2u : 1u);
    const Block fipsKey = blockFromHex("0123456789abcdef");
    Block fips = blockFromHex("4e6f772069732074");
    cipher::DesBlock(fips.data(), fips.data(), fipsKey.data(), true);
    EXPECT_EQ(hexOf(fips), "3fa40e8a984d4815");

    std::mt19937_64 rng(5);
    const Block keys[2] = {randomBlock(rng), randomBlock(rng)};
    for (int i = 0; i < 200; ++i) {
        const Block& key = keys[i % 2];
        const Block in = randomBlock(rng);
        const bool encipher = (i / 2) % 2 == 0;
        Block out{};
        cipher::DesBlock(in.data(), out.data(), key.data(), encipher);
        ASSERT_EQ(out, des(active, in, key, encipher)) << "case " << i;
        ASSERT_EQ(out, oracle(in, key, encipher)) << "case " << i;
        Block buffer = in;
        cipher::DesBlock(buffer.data(), buffer.data(), key.data(), encipher);
        ASSERT_EQ(buffer, out) << "case " << i;
    }
}

TEST(KeyBytes, IsLittleEndian)
{
    EXPECT_EQ(hexOf(cipher::keyBytes(0x0123456789abcdefLL)), "efcdab8967452301");
    EXPECT_EQ(hexOf(cipher::keyBytes(-2)), "feffffffffffffff");
    EXPECT_EQ(hexOf(cipher::keyBytes(0)), "0000000000000000");
}

TEST_P(Kernel, ReadingTheHexDigitsAsTheKeyGivesAnotherKey)
{
    const std::int64_t key = 0x5A3C7E91D2B4086FLL;
    const Block asInteger = cipher::keyBytes(key);
    const Block asDigits = blockFromHex("5a3c7e91d2b4086f");
    const Block in = blockFromHex("4e6f772069732074");
    EXPECT_EQ(des(in, asInteger, true), oracle(in, asInteger, true));
    EXPECT_NE(des(in, asInteger, true), des(in, asDigits, true));
}

// The bulk routines of the key schedule against the oracle, on counts that cover the interleaved
// groups and the remainder, at an odd address, in place and not.
TEST_P(Kernel, BulkRoutinesMatchTheOracle)
{
    std::mt19937_64 rng(11);
    for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 37u}) {
        const Block key = randomBlock(rng);
        const cipher::DesKeySchedule schedule(key.data(), kernel());
        std::vector<std::uint8_t> storage(8 * count + 1);
        std::uint8_t* plain = storage.data() + 1;
        for (std::size_t i = 0; i < 8 * count; ++i)
            plain[i] = static_cast<std::uint8_t>(rng());

        std::vector<std::uint8_t> expectedEnc(8 * count);
        std::vector<std::uint8_t> expectedDec(8 * count);
        Block expectedChain = randomBlock(rng);
        const Block initialChain = expectedChain;
        for (std::size_t i = 0; i < count; ++i) {
            des_oracle::desBlock(plain + 8 * i, expectedEnc.data() + 8 * i, key.data(), true);
            des_oracle::desBlock(plain + 8 * i, expectedDec.data() + 8 * i, key.data(), false);
            for (int j = 0; j < 8; ++j)
                expectedChain[j] ^= plain[8 * i + j];
            des_oracle::desBlock(expectedChain.data(), expectedChain.data(), key.data(), true);
        }
        SCOPED_TRACE("count " + std::to_string(count));

        std::vector<std::uint8_t> out(8 * count + 1);
        schedule.encryptBlocks(plain, out.data() + 1, count);
        EXPECT_TRUE(std::equal(expectedEnc.begin(), expectedEnc.end(), out.begin() + 1));
        schedule.decryptBlocks(plain, out.data() + 1, count);
        EXPECT_TRUE(std::equal(expectedDec.begin(), expectedDec.end(), out.begin() + 1));

        std::vector<std::uint8_t> inPlace(plain, plain + 8 * count);
        schedule.encryptBlocks(inPlace.data(), inPlace.data(), count);
        EXPECT_EQ(inPlace, expectedEnc);
        schedule.decryptBlocks(inPlace.data(), inPlace.data(), count);
        EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.end(), plain));

        Block chain = initialChain;
        schedule.chain(chain, plain, count);
        EXPECT_EQ(chain, expectedChain);

        chain = initialChain;
        schedule.sealBlocks(chain, plain, out.data(), count);
        EXPECT_EQ(chain, expectedChain);
        EXPECT_TRUE(std::equal(expectedEnc.begin(), expectedEnc.end(), out.begin()));

        std::uint8_t single[8];
        if (count > 0) {
            schedule.encrypt(plain, single);
            EXPECT_TRUE(std::equal(single, single + 8, expectedEnc.begin()));
            schedule.decrypt(plain, single);
            EXPECT_TRUE(std::equal(single, single + 8, expectedDec.begin()));
        }
    }
}

// The bit n (1-based, bit 1 the most significant of byte 0) of a block.
bool bitOf(const Block& b, int n)
{
    return des_oracle::readBit(b.data(), n) == 1;
}

// IP and IP^-1 of each kernel on every single-bit block, against the standard's tables: the
// permutations are linear, so these 64 cases each way decide them.
TEST_P(Kernel, PermutationsMatchTheTablesOnEverySingleBitBlock)
{
    for (int n = 1; n <= 64; ++n) {
        SCOPED_TRACE("bit " + std::to_string(n));
        Block in{};
        des_oracle::writeBit(in.data(), n, 1);
        const cipher::kernel::Halves h = kernel().enter(in.data());
        const std::uint32_t left = std::rotl(h.left, 3);
        const std::uint32_t right = std::rotl(h.right, 3);
        for (int j = 1; j <= 32; ++j) {
            EXPECT_EQ(((left >> (32 - j)) & 1u) != 0, cipher::fips46::IP[j - 1] == n) << j;
            EXPECT_EQ(((right >> (32 - j)) & 1u) != 0, cipher::fips46::IP[32 + j - 1] == n) << j;
        }
        // The pre-output block R16 L16 with its bit n set.
        const std::uint32_t r16 = n <= 32 ? std::uint32_t{1} << (32 - n) : 0;
        const std::uint32_t l16 = n > 32 ? std::uint32_t{1} << (64 - n) : 0;
        Block out{};
        out.fill(0xA5); // every output bit is written
        kernel().leave({std::rotr(l16, 3), std::rotr(r16, 3)}, out.data());
        for (int j = 1; j <= 64; ++j)
            EXPECT_EQ(bitOf(out, j), cipher::fips46::IP_INV[j - 1] == n) << j;
    }
}

// The doubled form of a half: the half, and the half rotated left by 4 above it.
std::uint64_t doubledHalf(std::uint32_t half)
{
    return std::uint64_t{half} | (std::uint64_t{std::rotl(half, 4)} << 32);
}

// The lookups of a round from the standard: when R is 0, E(R) is 0 and f(0, K) is P of the S-boxes
// of K alone, so early xor lookups(w) is doubled(f(0, K)) (rotated right by 3) for the subkey K
// whose six bits of box s sit in byte lane(s) of w, first bit most significant. The two top bits
// of each byte do not count.
std::uint64_t lookupsFromTheStandard(std::uint64_t w, std::uint64_t early)
{
    // Bytes 0 to 7 of w (0 the least significant) hold the bits of boxes 7, 5, 3, 1, 8, 6, 4, 2.
    constexpr int boxOfLane[8] = {7, 5, 3, 1, 8, 6, 4, 2};
    std::array<std::uint8_t, 49> k{};
    for (int lane = 0; lane < 8; ++lane) {
        const int group = static_cast<int>((w >> (8 * lane)) & 63);
        const int box = boxOfLane[lane];
        for (int q = 0; q < 6; ++q)
            k[6 * (box - 1) + 1 + q] = static_cast<std::uint8_t>((group >> (5 - q)) & 1);
    }
    const std::array<std::uint8_t, 33> f = des_oracle::f({}, k);
    std::uint32_t value = 0;
    for (int j = 1; j <= 32; ++j)
        value = (value << 1) | f[j];
    return early ^ doubledHalf(std::rotr(value, 3));
}

// Each kernel's lookups against the standard with every value in every byte lane, the other
// lanes held at a few backgrounds, so the kernels agree on them: a byte read from the wrong place,
// sent to the wrong box or masked wrongly changes some of these.
TEST_P(Kernel, LookupsMatchTheStandardWithEveryValueInEveryByteLane)
{
    std::mt19937_64 rng(17);
    for (int background = 0; background < 4; ++background) {
        const std::uint64_t base = background == 0 ? 0 : rng();
        const std::uint64_t early = background == 0 ? 0 : rng();
        for (int lane = 0; lane < 8; ++lane) {
            for (std::uint64_t value = 0; value < 256; ++value) {
                const std::uint64_t w =
                    (base & ~(std::uint64_t{0xFF} << (8 * lane))) | (value << (8 * lane));
                ASSERT_EQ(kernel().lookups(w, early), lookupsFromTheStandard(w, early))
                    << "lane " << lane << " value " << value << " w " << std::hex << w;
            }
        }
    }
}

} // namespace
