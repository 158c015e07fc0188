// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Expect.h"
#include "runtime/DateTime.h"
#include "runtime/RuntimeError.h"

namespace {

using runtime::DateTime;
using runtime::DateTimeParts;

// Tests the conversions between calendar fields, a day-count number and its text. The number
// counts days from 30 December 1899 and holds the time of day as a fraction, so 21.12.2026 6:00 is
// 46377.25. One helper encodes literal fields, so the later tests rest on the first, which
// compares encoding with plain numbers. Decoding, formatting and parsing are then checked by
// tables and by round trips, with exact comparisons and no tolerance.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return runtime::encodeDateTime(DateTimeParts{y, mo, d, h, mi, s, ms});
}

// The fraction is taken away from a negative day number instead of being added: 29.12.1899 is day
// -1, and 6:00 makes it -1 - 0.25 = -1.25. Within a day before the epoch, a later time is
// therefore a smaller number.
TEST(EncodeDateTime, CountsDaysFromTheEpoch)
{
    EXPECT_EQ(at(1899, 12, 30), 0.0);
    EXPECT_EQ(at(1899, 12, 31), 1.0);
    EXPECT_EQ(at(1900, 1, 1), 2.0);
    EXPECT_EQ(at(1900, 3, 1), 61.0); // 1900 is not a leap year
    EXPECT_EQ(at(2000, 2, 29), 36585.0);
    EXPECT_EQ(at(2026, 12, 21), 46377.0);
    EXPECT_EQ(at(1899, 12, 30, 12), 0.5);
    EXPECT_EQ(at(2026, 12, 21, 6), 46377.25);
    // Before the epoch the time still counts forward from that day's midnight.
    EXPECT_EQ(at(1899, 12, 29, 6), -1.25);
}

TEST(EncodeDateTime, RefusesFieldsOutOfRange)
{
    // Each row breaks one field and keeps the others valid, so a dropped check shows up as its own
    // failure. The leap rule is covered twice: 2026 is not divisible by 4, and 2100 is divisible
    // by 100 but not by 400.
    const DateTimeParts bad[] = {
        {0, 1, 1, 0, 0, 0, 0},       {10000, 1, 1, 0, 0, 0, 0}, {2026, 0, 1, 0, 0, 0, 0},
        {2026, 13, 1, 0, 0, 0, 0},   {2026, 1, 0, 0, 0, 0, 0},  {2026, 1, 32, 0, 0, 0, 0},
        {2026, 2, 29, 0, 0, 0, 0},   {2100, 2, 29, 0, 0, 0, 0}, {2026, 4, 31, 0, 0, 0, 0},
        {2026, 1, 1, 24, 0, 0, 0},   {2026, 1, 1, 0, 60, 0, 0}, {2026, 1, 1, 0, 0, 60, 0},
        {2026, 1, 1, 0, 0, 0, 1000}, {2026, 1, 1, -1, 0, 0, 0},
    };
    for (const DateTimeParts& p : bad)
        EXPECT_TRUE(runtime_tests::throwsText<runtime::ConvertError>(
            [&] { runtime::encodeDateTime(p); }, "Invalid argument to date encode"))
            << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":"
            << p.second << "." << p.millisecond;
}

TEST(DecodeDateTime, RoundsToTheMillisecond)
{
    // 9:05:04 stored a hair below its exact value must not come back as 9:05:03.
    const DateTime v = std::nextafter(at(2026, 12, 21, 9, 5, 4), 0.0);
    const DateTimeParts p = runtime::decodeDateTime(v);
    EXPECT_EQ(p.hour, 9);
    EXPECT_EQ(p.minute, 5);
    EXPECT_EQ(p.second, 4);
    EXPECT_EQ(p.millisecond, 0);

    // A hair below midnight carries into the next day.
    const DateTimeParts q = runtime::decodeDateTime(std::nextafter(46378.0, 0.0));
    // 46378 is 22.12.2026, so the carry has to reach the date and not stop at an hour of 24.
    EXPECT_EQ(q.day, 22);
    EXPECT_EQ(q.hour, 0);

    // The encoded value is about -1.271. Its whole part, cut towards zero, gives day -1 and the
    // size of the fraction gives 6:30:15.250; rounding down would give day -2, the 28th.
    const DateTimeParts r = runtime::decodeDateTime(at(1899, 12, 29, 6, 30, 15, 250));
    EXPECT_EQ(r.year, 1899);
    EXPECT_EQ(r.day, 29);
    EXPECT_EQ(r.hour, 6);
    EXPECT_EQ(r.minute, 30);
    EXPECT_EQ(r.second, 15);
    EXPECT_EQ(r.millisecond, 250);
}

TEST(DecodeDateTime, GivesBackEveryEncodedDay)
{
    // Whole calendar from 1 to 9999 would be slow; every 7th day covers all months and leap rules.
    for (double d = at(1, 1, 1); d <= at(9999, 12, 31); d += 7.0) {
        const DateTimeParts p = runtime::decodeDateTime(d);
        // Steps of 7.0 stay exact in a double. ASSERT ends the test at the first bad day of about
        // half a million.
        ASSERT_EQ(at(p.year, p.month, p.day), d) << d;
    }
}

// The calendar runs from -693593 (1 January of year 1) to 2958465 (31.12.9999). The value just
// below 2958466 still belongs to the last day but rounds up to the midnight after it, and the one
// just above -693594 rounds to the day before the first.
TEST(DecodeDateTime, RefusesValuesWithoutACalendarDate)
{
    // Also the values that lie inside the calendar but round to a millisecond outside it.
    for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e18, -1e18, 2958466.0, -693595.0,
                           std::nextafter(2958466.0, 0.0), std::nextafter(-693594.0, 0.0)})
        EXPECT_TRUE(runtime_tests::throwsText<runtime::ConvertError>(
            [&] { runtime::dateTimeToStr(v); }, "Invalid argument to date encode"))
            << v;
    EXPECT_EQ(runtime::dateTimeToStr(at(9999, 12, 31, 23, 59, 58)), "31.12.9999 23:59:58");
}

struct TextCase {
    DateTime value;
    const char* text;
};

TEST(DateTimeToStr, ShortDateThenLongTimeUnlessMidnight)
{
    // Day, month, minute and second are padded to two digits and the year to four, but the hour is
    // not. The time is left out at exactly midnight; two seconds later it shows as 0:00:02.
    // Milliseconds are cut, not rounded: 9:05:04.999 stays 9:05:04.
    const TextCase cases[] = {
        {at(2026, 12, 21, 9, 5, 4), "21.12.2026 9:05:04"},
        {at(2026, 12, 22), "22.12.2026"},
        {at(2026, 1, 2, 23, 59, 58), "02.01.2026 23:59:58"},
        {at(2026, 1, 2, 0, 0, 2), "02.01.2026 0:00:02"},
        {at(2026, 1, 2, 10, 0, 0), "02.01.2026 10:00:00"},
        {0.0, "30.12.1899"},
        {0.5, "30.12.1899 12:00:00"},
        {at(1, 1, 1), "01.01.0001"},
        {at(1899, 12, 29, 6), "29.12.1899 6:00:00"},
        {at(2026, 12, 21, 9, 5, 4, 999), "21.12.2026 9:05:04"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(runtime::dateTimeToStr(c.value), c.text);
        EXPECT_EQ(runtime::dateTimeToVariantText(c.value), c.text);
    }
}

struct ParseCase {
    const char* text;
    DateTime value;
};

TEST(StrToDateTime, ReadsDatesTimesAndBoth)
{
    // The number of digits decides how a year is read: two digits are given a century, with 49
    // becoming 2049 and 50 becoming 1950, while 0026 stays year 26. A number without dots or
    // colons is an hour, so 9 is 9/24 of day 0.
    const ParseCase cases[] = {
        {"21.12.2026 9:05:04", at(2026, 12, 21, 9, 5, 4)},
        {"21.12.2026 09:05:04", at(2026, 12, 21, 9, 5, 4)},
        {"21.12.2026 9:05", at(2026, 12, 21, 9, 5)},
        {"21.12.2026", at(2026, 12, 21)},
        {"1.2.2026", at(2026, 2, 1)},
        {"01.02.2026", at(2026, 2, 1)},
        {"1.2.26", at(2026, 2, 1)},
        {"1.2.49", at(2049, 2, 1)},
        {"1.2.50", at(1950, 2, 1)},
        {"1.2.99", at(1999, 2, 1)},
        {"1.2.0026", at(26, 2, 1)},
        {"29.02.2000", at(2000, 2, 29)},
        {"  21.12.2026   9:05:04  ", at(2026, 12, 21, 9, 5, 4)},
        {"0", 0.0},
        {"9", 9.0 / 24.0},
        {"12:00", 0.5},
        {"6:00:00", 0.25},
        {"23:59:59", at(1899, 12, 30, 23, 59, 59)},
        {"29.12.1899 6:00:00", -1.25},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(runtime::strToDateTime(c.text), c.value) << c.text;
}

TEST(StrToDateTime, RefusesWithTheOriginalText)
{
    // Several rows sit next to an accepted form: 24 fails as a lone hour where 9 passes, and a
    // lone hour is not taken after a date.
    const char* bad[] = {"",
                         " ",
                         "abc",
                         "32.01.2026",
                         "29.02.2026",
                         "0.01.2026",
                         "01.13.2026",
                         "01.01.2026 24:00:00",
                         "01.01.2026 10:60",
                         "01.01.2026 10:00:60",
                         "24",
                         "10:",
                         ":10",
                         "1.2",
                         "1.2.3.4",
                         "01.01.2026 10",
                         "01.01.2026x",
                         "01/01/2026",
                         "-1",
                         "1.2.2026 10:00 x",
                         "01.01.10000",
                         "1:2:3:4",
                         "001:00"};
    for (const std::string text : bad)
        EXPECT_TRUE(runtime_tests::throwsText<runtime::ConvertError>(
            [&] { runtime::strToDateTime(text); }, "'" + text + "' is not a valid date and time"));
}

TEST(StrToDateTime, ReadsBackWhatDateTimeToStrWrote)
{
    // These values have whole seconds, because the text drops milliseconds and could not give them
    // back.
    const DateTime values[] = {at(2026, 12, 21, 9, 5, 4),
                               at(2026, 12, 22),
                               at(2026, 12, 22) + 8.0,
                               at(1980, 1, 1, 0, 0, 2),
                               at(2107, 12, 31, 23, 59, 58),
                               0.0,
                               0.5,
                               at(1899, 12, 29, 6),
                               at(1, 1, 1),
                               at(9999, 12, 31, 23, 59, 59)};
    for (const DateTime v : values)
        EXPECT_EQ(runtime::strToDateTime(runtime::dateTimeToStr(v)), v)
            << runtime::dateTimeToStr(v);

    // Every whole second of one day, and the same with whole days added as the shell does.
    const DateTime day = at(2026, 3, 14);
    for (int s = 0; s < 86400; s += 1) {
        // Splits the second of the day: 32704 gives 9 hours, 545 % 60 = 5 minutes and 4 seconds.
        const DateTime v =
            runtime::encodeDateTime(DateTimeParts{2026, 3, 14, s / 3600, s / 60 % 60, s % 60, 0});
        ASSERT_EQ(runtime::strToDateTime(runtime::dateTimeToStr(v)), v)
            << runtime::dateTimeToStr(v);
        ASSERT_EQ(runtime::dateTimeToStr(v + 8.0).substr(0, 10), "22.03.2026");
    }
    EXPECT_EQ(runtime::dateTimeToStr(day + 2.0), "16.03.2026");
}

} // namespace
