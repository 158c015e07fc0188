// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// A date-time value: days since 30 December 1899, the fraction being the time of day.
using DateTime = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Throws invalidDateEncode() for fields out of range.
DateTime encodeDateTime(const DateTimeParts& parts);
// Rounds to the millisecond. Throws invalidDateEncode() for a value outside the years 1 to 9999.
DateTimeParts decodeDateTime(DateTime value);

// "dd.MM.yyyy H:mm:ss", the time left out at exactly midnight ("21.12.2026 9:05:04", "22.12.2026").
// Fixed to these formats whatever the host's locale.
std::string dateTimeToStr(DateTime value);
// The text a date-time value takes when handed to the XML layer as a date value (same form).
std::string dateTimeToVariantText(DateTime value);
// Reads a date, a date and a time, or a time alone (day 0); "0" reads as day 0 at midnight.
// Date "d.M.yyyy" (day and month of one or two digits; a year of one or two digits means 2000-2049
// for 0-49 and 1950-1999 for 50-99), time "H:mm" or "H:mm:ss", a time alone also "H"; blanks
// around the text and between date and time are skipped.
// Anything else, empty text included, throws notValidDateTime(text).
DateTime strToDateTime(std::string_view text);

} // namespace runtime
