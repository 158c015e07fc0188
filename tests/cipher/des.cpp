// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DesOracle.h"
#include "HexTable.h"
#include "cipher/Des.h"
#include "cipher/DesKeySchedule.h"

namespace {

using cipher::Block;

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

Block des(const Block& in, const Block& key, bool encipher)
{
    Block out{};
    cipher::DesBlock(in.data(), out.data(), key.data(), encipher);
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

TEST(DesBlock, FipsPub81EcbExampleFirstBlock)
{
    const Block key = blockFromHex("0123456789abcdef");
    const Block plain = {'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
    EXPECT_EQ(hexOf(plain), "4e6f772069732074");
    EXPECT_EQ(hexOf(des(plain, key, true)), "3fa40e8a984d4815");
    EXPECT_EQ(des(blockFromHex("3fa40e8a984d4815"), key, false), plain);
}

TEST(DesBlock, KnownAnswersBothDirections)
{
    const auto rows = hex_table::readRows(TEST_DATA_DIR "/des-ecb.tsv");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const Block key = blockFromHex(row[0]);
        const Block plain = blockFromHex(row[1]);
        const Block sealed = blockFromHex(row[2]);
        SCOPED_TRACE("key " + row[0] + " plain " + row[1]);
        EXPECT_EQ(des(plain, key, true), sealed);
        EXPECT_EQ(des(sealed, key, false), plain);
        // The oracle is checked against the same answers, so that it can judge what they do not
        // cover.
        EXPECT_EQ(oracle(plain, key, true), sealed);
        EXPECT_EQ(oracle(sealed, key, false), plain);
    }
}

TEST(DesBlock, MatchesOracleOnRandomBlocksAndKeys)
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

TEST(DesBlock, ParityBitsAreNeverRead)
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

TEST(DesBlock, KeysTakeEffectAtOnceWhenTheyAlternate)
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

TEST(DesBlock, OutputMayBeTheInput)
{
    std::mt19937_64 rng(3);
    for (bool encipher : {true, false}) {
        const Block key = randomBlock(rng);
        const Block in = randomBlock(rng);
        Block buffer = in;
        cipher::DesBlock(buffer.data(), buffer.data(), key.data(), encipher);
        EXPECT_EQ(buffer, des(in, key, encipher));
    }
}

TEST(KeyBytes, IsLittleEndian)
{
    EXPECT_EQ(hexOf(cipher::keyBytes(0x0123456789abcdefLL)), "efcdab8967452301");
    EXPECT_EQ(hexOf(cipher::keyBytes(-2)), "feffffffffffffff");
    EXPECT_EQ(hexOf(cipher::keyBytes(0)), "0000000000000000");
}

TEST(KeyBytes, ReadingTheHexDigitsAsTheKeyGivesAnotherKey)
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
TEST(DesKeySchedule, BulkRoutinesMatchTheOracle)
{
    std::mt19937_64 rng(11);
    for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 37u}) {
        const Block key = randomBlock(rng);
        const cipher::DesKeySchedule schedule(key.data());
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

} // namespace
