// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

// Converts between calendar parts, text and a DateTime, a floating-point count of days from 30
// December 1899 whose fraction is the time of day. Text is split into numbers, sorted into parts,
// checked and then encoded; output decodes first and formats the parts. Both directions go through
// a day count from 1970, shifted by kEpochDays. Before the epoch the fraction's size still counts
// forward from midnight, so encoding and decoding must treat the sign alike.
constexpr std::int64_t kMsPerDay = 86'400'000;

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must already be known to be 1 to 12.
int daysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1, which keeps the year within the era
    // between 0 and 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February 11; the unsigned sum wraps to the right value. The
    // fraction yields the days before each month: 0 for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same 400-year eras of 146097 days and years starting in
// March.
void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Day 1460 is the leap day ending year 3: less
    // one it gives 1459 / 365 = 3, where the plain division would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following calendar year.
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

const std::int64_t kEpochDays = daysFromCivil(1899, 12, 30);

bool validParts(const DateTimeParts& p)
{
    // The month is tested before daysInMonth uses it as an index; keep this order.
    return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
           p.day <= daysInMonth(p.year, p.month) && p.hour >= 0 && p.hour <= 23 && p.minute >= 0 &&
           p.minute <= 59 && p.second >= 0 && p.second <= 59 && p.millisecond >= 0 &&
           p.millisecond <= 999;
}

std::string twoDigits(int v)
{
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
    return buffer;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Splits "12.05.2026" or "9:05:04" into its numbers: 1 or more fields of 1 to `maxDigits` digits
// separated by `sep`. Returns false for anything else.
bool splitNumbers(std::string_view text, char sep, std::vector<int>& fields,
                  std::vector<int>& widths)
{
    fields.clear();
    widths.clear();
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // A fifth digit fails the whole text, which also keeps the value below 10000.
            if (i - start >= 4)
                return false;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        // Catches empty text as well as a leading, doubled or trailing separator, since a digit
        // must follow each one.
        if (i == start)
            return false;
        fields.push_back(value);
        // The width is kept because the value alone can't tell the year "50" from "0050".
        widths.push_back(static_cast<int>(i - start));
        if (i == text.size())
            return true;
        if (text[i] != sep)
            return false;
        ++i;
    }
}

// Checks the form only: "31.02.2026" passes here and is refused later by validParts.
bool parseDate(std::string_view text, DateTimeParts& parts)
{
    std::vector<int> f, w;
    if (!splitNumbers(text, '.', f, w) || f.size() != 3 || w[0] > 2 || w[1] > 2)
        return false;
    parts.day = f[0];
    parts.month = f[1];
    // Years written with one or two digits: 00-49 are 2000-2049, 50-99 are 1950-1999.
    parts.year = w[2] <= 2 ? (f[2] < 50 ? 2000 + f[2] : 1900 + f[2]) : f[2];
    return true;
}

// A single number counts as an hour only when hourAlone is set: "9" is 9:00, but "12.05.2026 9" is
// refused.
bool parseTime(std::string_view text, bool hourAlone, DateTimeParts& parts)
{
    std::vector<int> f, w;
    if (!splitNumbers(text, ':', f, w) || f.size() > 3 || (f.size() == 1 && !hourAlone))
        return false;
    for (const int width : w)
        if (width > 2)
            return false;
    parts.hour = f[0];
    parts.minute = f.size() > 1 ? f[1] : 0;
    parts.second = f.size() > 2 ? f[2] : 0;
    return true;
}

} // namespace

DateTime encodeDateTime(const DateTimeParts& parts)
{
    if (!validParts(parts))
        throw invalidDateEncode();
    const auto date =
        static_cast<double>(daysFromCivil(parts.year, static_cast<unsigned>(parts.month),
                                          static_cast<unsigned>(parts.day)) -
                            kEpochDays);
    // Summed in whole milliseconds and divided once: noon is 43200000 / 86400000 = 0.5, so noon on
    // 29 December 1899 encodes as -1.5.
    const double time =
        static_cast<double>(((parts.hour * 60 + parts.minute) * 60 + parts.second) * 1000 +
                            parts.millisecond) /
        static_cast<double>(kMsPerDay);
    // Before the epoch the fraction still counts forward from the day's midnight.
    return date < 0 ? date - time : date + time;
}

DateTimeParts decodeDateTime(DateTime value)
{
    // Only years 1 to 9999 have a text form; anything beyond (or not a number) is refused.
    constexpr double kFirstDay = -693593.0;    // 1 January 0001
    constexpr double kPastLastDay = 2958466.0; // 1 January 10000
    // The lower bound lies a day below kFirstDay because times on that day run downwards, from
    // -693593.0 towards -693594. The check also keeps the rounding below within 64 bits.
    if (!std::isfinite(value) || value <= kFirstDay - 1.0 || value >= kPastLastDay)
        throw invalidDateEncode();
    // Rounded to the millisecond as a whole, so that 9:05:04 stored as 9:05:03.99999 reads 9:05:04
    // and a carry past midnight moves the date too.
    const auto total =
        static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    // Division truncates towards zero, which suits the sign rule: -1.5 gives day -1, and the
    // remainder's absolute value gives noon.
    const std::int64_t days = total / kMsPerDay;
    // The carry may also move the date past either end of the calendar: the last millisecond of
    // 31 December 9999 rounds up into the year 10000.
    if (days <= static_cast<std::int64_t>(kFirstDay) - 1 ||
        days >= static_cast<std::int64_t>(kPastLastDay))
        throw invalidDateEncode();
    std::int64_t ms = (total < 0 ? -total : total) % kMsPerDay;
    DateTimeParts parts;
    civilFromDays(days + kEpochDays, parts.year, parts.month, parts.day);
    parts.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    parts.second = static_cast<int>(ms % 60);
    ms /= 60;
    parts.minute = static_cast<int>(ms % 60);
    parts.hour = static_cast<int>(ms / 60);
    return parts;
}

std::string dateTimeToStr(DateTime value)
{
    const DateTimeParts p = decodeDateTime(value);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", p.day, p.month, p.year);
    std::string text = buffer;
    // Midnight is written as the date alone. Milliseconds are dropped, not rounded, so half a
    // second past midnight also shows no time.
    if (p.hour != 0 || p.minute != 0 || p.second != 0) {
        std::snprintf(buffer, sizeof buffer, " %d:%s:%s", p.hour, twoDigits(p.minute).c_str(),
                      twoDigits(p.second).c_str());
        text += buffer;
    }
    return text;
}

std::string dateTimeToVariantText(DateTime value)
{
    return dateTimeToStr(value);
}

DateTime strToDateTime(std::string_view text)
{
    std::string_view s = text;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);

    DateTimeParts parts;
    bool ok = false;
    // A blank inside the trimmed text means a date followed by a time; otherwise a dot marks a
    // date alone, and anything else is tried as a time.
    const std::size_t blank = s.find_first_of(" \t");
    if (blank != std::string_view::npos) {
        std::string_view timeText = s.substr(blank);
        while (!timeText.empty() && isBlank(timeText.front()))
            timeText.remove_prefix(1);
        ok = parseDate(s.substr(0, blank), parts) && parseTime(timeText, false, parts);
    } else if (s.find('.') != std::string_view::npos) {
        ok = parseDate(s, parts);
    } else {
        ok = parseTime(s, true, parts);
    }
    // Validating here makes an impossible date fail as invalid text, quoting the untrimmed input,
    // and not as an encoding error.
    if (!ok || !validParts(parts))
        throw notValidDateTime(text);
    return encodeDateTime(parts);
}

} // namespace runtime
