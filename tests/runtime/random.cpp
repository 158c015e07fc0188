// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "runtime/Random.h"

namespace {

// Checks the seeded generator StdRandom for range, spread, repeatability and reseeding, and
// secureDigitKey for the length, alphabet and variety of its keys. The spread checks use lower
// bounds well under the expected counts, so ordinary chance does not fail them.
TEST(StdRandom, DrawsStayBelowTheBound)
{
    runtime::StdRandom random(7);
    std::array<int, 4> seen{};
    for (int i = 0; i < 4000; ++i) {
        const int v = random.below(4);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (const int count : seen)
        EXPECT_GT(count, 800); // each kind near 1000 of 4000
    // With a bound of 1, zero is the only value below it.
    EXPECT_EQ(random.below(1), 0);
}

TEST(StdRandom, FixedSeedRepeatsAndReseedDeparts)
{
    runtime::StdRandom a(99), b(99);
    std::string first, second;
    for (int i = 0; i < 32; ++i) {
        // below(9) yields 0 to 8, so the characters run from '0' to '8'.
        first += static_cast<char>('0' + a.below(9));
        second += static_cast<char>('0' + b.below(9));
    }
    EXPECT_EQ(first, second);

    // Reseeding draws a seed from the system's device, so two reseeded generators part ways.
    a.reseed();
    b.reseed();
    std::string third, fourth;
    for (int i = 0; i < 32; ++i) {
        third += static_cast<char>('0' + a.below(9));
        fourth += static_cast<char>('0' + b.below(9));
    }
    // Two independent runs of 32 draws agree with a chance of 1 in 9^32.
    EXPECT_NE(third, fourth);
}

TEST(SecureDigitKey, FifteenDigitsZeroToEight)
{
    // Ten slots, one more than the digits allowed, so that index 9 can be checked too.
    std::array<int, 10> counts{};
    std::set<std::string> keys;
    for (int i = 0; i < 200; ++i) {
        const std::string key = runtime::secureDigitKey();
        ASSERT_EQ(key.size(), 15u);
        for (const char c : key) {
            ASSERT_GE(c, '0');
            ASSERT_LE(c, '8') << key;
            ++counts[static_cast<std::size_t>(c - '0')];
        }
        keys.insert(key);
    }
    // The set drops duplicates, so a size of 200 means that no key came twice.
    EXPECT_EQ(keys.size(), 200u);
    EXPECT_EQ(counts[9], 0);
    // 3000 digits: every digit 0..8 shows up about 333 times.
    for (int d = 0; d <= 8; ++d)
        EXPECT_GT(counts[static_cast<std::size_t>(d)], 230) << d;
}

} // namespace
