// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Expect.h"
#include "runtime/Convert.h"
#include "runtime/RuntimeError.h"

namespace {

// Checks the conversions between text and integers in both directions, at 64 and 32 bits. Accepted
// and refused texts for strToInt64 are tables fed to parameterised tests, so a new case needs only
// a new table entry. The refusals also fix the error text, which quotes the input unchanged, and
// intToStr is checked by reading its output back through strToInt64.
struct IntCase {
    const char* text;
    std::int64_t value;
};

class StrToInt64Accepts : public testing::TestWithParam<IntCase> {};

TEST_P(StrToInt64Accepts, GivesValue)
{
    EXPECT_EQ(runtime::strToInt64(GetParam().text), GetParam().value) << GetParam().text;
}

// Hexadecimal digits fill the 64-bit pattern, so sixteen F digits give -1 and not an overflow. A
// minus then negates that pattern: -$8000000000000000 stays at the minimum, which has no positive
// counterpart. Decimal texts are held to the signed range instead.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToInt64Accepts,
    testing::Values(IntCase{"0", 0}, IntCase{"-0", 0}, IntCase{"+17", 17}, IntCase{"007", 7},
                    IntCase{"   42", 42}, IntCase{"  -42", -42},
                    IntCase{"123456789012345", 123456789012345}, IntCase{"000000000000001", 1},
                    IntCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                    IntCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                    IntCase{"$FF", 255}, IntCase{"$ff", 255}, IntCase{"xFf", 255},
                    IntCase{"XfF", 255}, IntCase{"0x10", 16}, IntCase{"0X10", 16},
                    IntCase{"-$1", -1}, IntCase{"+$1", 1},
                    IntCase{" 0x5A3C7E91D2B4086F", 0x5A3C7E91D2B4086F},
                    IntCase{"$FFFFFFFFFFFFFFFF", -1},
                    IntCase{"$8000000000000000", std::numeric_limits<std::int64_t>::min()},
                    IntCase{"-$8000000000000000", std::numeric_limits<std::int64_t>::min()}));

class StrToInt64Refuses : public testing::TestWithParam<const char*> {};

TEST_P(StrToInt64Refuses, WithTheTextInTheMessage)
{
    const std::string text = GetParam();
    EXPECT_TRUE(runtime_tests::throwsText<runtime::ConvertError>(
        [&] { runtime::strToInt64(text); }, "'" + text + "' is not a valid integer value"));
}

// Spaces may lead but not trail, a tab is no space, and one sign at most must stand directly
// before the number. The last entry has the value zero but seventeen hexadecimal digits, so the
// digit count decides, not the value.
INSTANTIATE_TEST_SUITE_P(Texts, StrToInt64Refuses,
                         testing::Values("", " ", "-", "+", "$", "x", "0x", "-$", "12 ", "12a",
                                         "1.5", "1,5", "\t5", "- 5", "--5", "+-5", "$G", "0x1G",
                                         "1e3", "9223372036854775808", "-9223372036854775809",
                                         "99999999999999999999", "$10000000000000000",
                                         "$00000000000000000"));

TEST(StrToInt, ThirtyTwoBitRangeAndPattern)
{
    EXPECT_EQ(runtime::strToInt("2147483647"), 2147483647);
    EXPECT_EQ(runtime::strToInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
    // Eight hexadecimal digits fill the 32-bit pattern, so this is -1, while the same text through
    // strToInt64 would be 4294967295.
    EXPECT_EQ(runtime::strToInt("$FFFFFFFF"), -1);
    EXPECT_EQ(runtime::strToInt("$80000000"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(runtime::strToInt(" 12"), 12);
    EXPECT_EQ(runtime::strToInt("-$10"), -16);
    // The first three are valid for 64 bits and fail only on the narrower range.
    for (const std::string bad : {"2147483648", "-2147483649", "$100000000", "3 ", ""})
        EXPECT_TRUE(runtime_tests::throwsText<runtime::ConvertError>(
            [&] { runtime::strToInt(bad); }, "'" + bad + "' is not a valid integer value"));
}

TEST(IntToStr, DecimalTextReadsBack)
{
    for (const std::int64_t v :
         {std::int64_t{0}, std::int64_t{7}, std::int64_t{-7}, std::int64_t{0x5A3C7E91D2B4086F},
          std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        const std::string text = runtime::intToStr(v);
        EXPECT_EQ(runtime::strToInt64(text), v) << text;
    }
    // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal, and the minus sign is applied only afterwards.
    EXPECT_EQ(runtime::intToStr(-9223372036854775807 - 1), "-9223372036854775808");
    EXPECT_EQ(runtime::intToStr(6502), "6502");
}

} // namespace
