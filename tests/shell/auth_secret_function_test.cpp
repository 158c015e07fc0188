// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/RuntimeError.h"
#include "shell/Shell.h"

namespace {

// sin by its power series, summed in long double: a different road to the same value.
long double seriesSin(long double a)
{
    long double term = a;
    long double sum = a;
    for (int k = 1; k < 40; ++k) {
        term = -term * a * a / ((2.0L * k) * (2.0L * k + 1.0L));
        sum += term;
    }
    return sum;
}

struct AngleCase {
    long double angle;
    std::vector<std::string> values; // for arguments 0 to 9
};

// Expected values computed once with 60-digit decimal arithmetic (python's decimal module, sine by
// its series); none lies near a half, so the rounding rule cannot blur them.
const std::vector<AngleCase> kCases = {
    {0.5L, {"0", "2", "4", "6", "8", "10", "13", "15", "17", "19"}},
    {1.0L, {"0", "1", "2", "4", "5", "6", "7", "8", "10", "11"}},
    {2.5L, {"0", "2", "3", "5", "7", "8", "10", "12", "13", "15"}},
    {3.0L, {"0", "7", "14", "21", "28", "35", "43", "50", "57", "64"}},
    {-0.5L, {"0", "-2", "-4", "-6", "-8", "-10", "-13", "-15", "-17", "-19"}},
    {0.001L, {"0", "1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000", "9000"}},
};

TEST(AuthSecretFunction, MatchesHighPrecisionValuesForEveryArgument)
{
    for (const AngleCase& c : kCases) {
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(varnel::Shell::secretFunction(x, c.angle), c.values[x])
                << "angle " << static_cast<double>(c.angle) << ", x " << x;
    }
}

TEST(AuthSecretFunction, AgreesWithSeriesSineAtAngles)
{
    for (const long double angle : {0.5L, 0.1L, 0.7853981633974483096L, 1.3L, -2.9L, 1e-6L}) {
        for (int x = 0; x < 10; ++x) {
            const long double value = static_cast<long double>(x) / seriesSin(angle);
            const auto expected = static_cast<long long>(std::floor(value + 0.5L));
            EXPECT_EQ(varnel::Shell::secretFunction(x, angle), std::to_string(expected))
                << "angle " << static_cast<double>(angle) << ", x " << x;
        }
    }
}

TEST(AuthSecretFunction, LargeValuesNeedExtendedPrecision)
{
    // Angles where the quotient lies above 2^51: in double precision each of these comes out one
    // off. Expected values from 80-digit decimal arithmetic on the same binary angles, the
    // quotient rounded to the 64 bits of an extended value before it is rounded to a whole number.
    struct Case {
        long double angle;
        int x;
        const char* value;
    };
    const Case cases[] = {
        {0x1.c108411703d22p-50L, 5, "3209461909707135"},  // exact 3209461909707134.747...
        {0x1.1314280d02dbep-49L, 5, "2619526141949291"},  // exact 2619526141949291.432...
        {0x1.da3fd2c9ab5d2p-52L, 6, "14586271144911309"}, // exact 14586271144911309.461...
        {1e-15L, 9, "9000000000000000"},
        // Between 2^62 and 2^63 an extended quotient is a multiple of 0.5, and for these tiny
        // angles the sine is the angle itself: each quotient below comes out exactly halfway and
        // goes to its even neighbour, down from an even one (where rounding halves away from zero
        // goes up) and up from an odd one (where the exact quotient is nearer the one below).
        {0x1.4p-63L, 1, "7378697629483820646"},   // exact ...646.4, quotient ...646.5: even below
        {-0x1.4p-63L, 1, "-7378697629483820646"}, // the same below zero
        {0x1.5p-61L, 3, "5270498306774157604"},   // exact ...604.571, quotient ...604.5
        {0x1.8p-63L, 1, "6148914691236517206"},   // exact ...205.333, quotient ...205.5: odd below
    };
    for (const Case& c : cases)
        EXPECT_EQ(varnel::Shell::secretFunction(c.x, c.angle), c.value) << c.value;
}

TEST(AuthSecretFunction, ValueOutsideTheIntegerRangeIsAnError)
{
    // A sine so small that x / sin leaves the signed 64-bit range must not give a made-up number.
    EXPECT_THROW(varnel::Shell::secretFunction(9, 1e-19L), runtime::RuntimeError);
    EXPECT_THROW(varnel::Shell::secretFunction(1, 0.0L), runtime::RuntimeError);
    EXPECT_EQ(varnel::Shell::secretFunction(0, 1e-19L), "0");
}

} // namespace
