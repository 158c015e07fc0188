// SPDX-License-Identifier: GPL-3.0-or-later
// The run time's conversions on arbitrary text and values.
// - Text to integer: the result or the conversion error, as the grammar below says (stated on its
//   own, with std::from_chars for the value, so it shares no fault with the parser); the error's
//   text names the input. Decimal text of any 64-bit value reads back to it.
// - Text to date-time: a value or the conversion error. A value read from text writes back as a
//   text that reads to the same value.
// - A date-time value: either its text, which reads back to the value to the second, or the
//   encode error; never a year outside 1 to 9999.
// - Date-time parts: encoded and decoded back unchanged, or the encode error.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "runtime/Convert.h"
#include "runtime/DateTime.h"

namespace {

// The integer grammar, stated on its own rather than as a copy of the parser:
//   blank*  sign?  ( ("$" | "x" | "X" | "0x" | "0X") hexdigit{1, bits/4}  |  digit+ )
// with nothing after it. The value comes from std::from_chars, a conversion the parser does not
// use: a hexadecimal text is a bit pattern of `bits` bits that a minus sign negates (two's
// complement), a decimal one must lie inside the signed range of `bits` bits.
std::optional<std::int64_t> modelInteger(const std::string& text, int bits)
{
    std::string_view rest(text);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
    bool negative = false;
    if (rest.starts_with('+') || rest.starts_with('-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    static constexpr std::string_view kDecimal = "0123456789";
    static constexpr std::string_view kHex = "0123456789abcdefABCDEF";
    std::string_view digits;
    int base = 10;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.starts_with(prefix)) {
            digits = rest.substr(prefix.size());
            base = 16;
            break;
        }
    }
    if (base == 10)
        digits = rest;
    const std::string_view allowed = base == 16 ? kHex : kDecimal;
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string_view::npos)
        return std::nullopt;
    if (base == 16 && digits.size() > static_cast<std::size_t>(bits / 4))
        return std::nullopt;

    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt; // a decimal magnitude beyond 64 bits is out of every range
    if (base == 16) {
        const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        const std::uint64_t pattern = (negative ? 0 - magnitude : magnitude) & mask;
        const std::uint64_t signBit = std::uint64_t{1} << (bits - 1);
        // The pattern's own sign bit decides, as in two's complement of that width.
        return (pattern & signBit) != 0 ? -static_cast<std::int64_t>(mask - pattern) - 1
                                        : static_cast<std::int64_t>(pattern);
    }
    const std::uint64_t positiveLimit = (std::uint64_t{1} << (bits - 1)) - 1;
    if (!negative)
        return magnitude <= positiveLimit ? std::optional(static_cast<std::int64_t>(magnitude))
                                          : std::nullopt;
    if (magnitude > positiveLimit + 1)
        return std::nullopt;
    return magnitude == positiveLimit + 1 ? -static_cast<std::int64_t>(positiveLimit) - 1
                                          : -static_cast<std::int64_t>(magnitude);
}

template <class Convert>
void checkInteger(const std::string& text, int bits, Convert convert)
{
    const std::optional<std::int64_t> expected = modelInteger(text, bits);
    std::int64_t value = 0;
    std::string error;
    try {
        value = convert(text);
    } catch (const runtime::ConvertError& e) {
        error = e.what();
    }
    if (expected) {
        fuzzing::require(error.empty(), "a valid integer text was refused");
        fuzzing::require(value == *expected, "an integer text gave another value");
    } else {
        fuzzing::require(!error.empty(), "an invalid integer text was accepted");
        fuzzing::require(fuzzing::sameMessage(error, "'" + text + "' is not a valid integer value"),
                         "the conversion error does not name the text");
    }
}

void checkDateText(const std::string& text)
{
    runtime::DateTime value = 0;
    try {
        value = runtime::strToDateTime(text);
    } catch (const runtime::ConvertError& e) {
        fuzzing::require(fuzzing::sameMessage(e, "'" + text + "' is not a valid date and time"),
                         "the date-time error does not name the text");
        return;
    }
    std::string written;
    if (!fuzzing::documented([&] { written = runtime::dateTimeToStr(value); }))
        fuzzing::fail("a date-time read from text has no text form");
    runtime::DateTime back = 0;
    if (!fuzzing::documented([&] { back = runtime::strToDateTime(written); }))
        fuzzing::fail("a date-time text written by the run time does not read back");
    fuzzing::require(back == value, "a date-time does not survive its text form");
}

void checkDateValue(double value)
{
    runtime::DateTimeParts parts;
    if (!fuzzing::documented([&] { parts = runtime::decodeDateTime(value); }))
        return;
    fuzzing::require(parts.year >= 1 && parts.year <= 9999, "a decoded year outside 1 to 9999");
    std::string text;
    if (!fuzzing::documented([&] { text = runtime::dateTimeToStr(value); }))
        fuzzing::fail("a decodable date-time has no text");
    runtime::DateTime back = 0;
    if (!fuzzing::documented([&] { back = runtime::strToDateTime(text); }))
        fuzzing::fail("the text of a date-time does not read back");
    fuzzing::require(runtime::dateTimeToStr(back) == text, "a date-time text is not stable");
    if (value >= 0)
        fuzzing::require(std::fabs(back - value) <= 1.0 / 86400.0 + 1e-9,
                         "a date-time text is more than a second off its value");
}

void checkParts(const runtime::DateTimeParts& parts)
{
    runtime::DateTime value = 0;
    if (!fuzzing::documented([&] { value = runtime::encodeDateTime(parts); }))
        return;
    runtime::DateTimeParts back;
    if (!fuzzing::documented([&] { back = runtime::decodeDateTime(value); }))
        fuzzing::fail("an encoded date-time does not decode");
    fuzzing::require(back.year == parts.year && back.month == parts.month &&
                         back.day == parts.day && back.hour == parts.hour &&
                         back.minute == parts.minute && back.second == parts.second &&
                         back.millisecond == parts.millisecond,
                     "date-time parts do not survive encoding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0: {
        const std::string text = input.ConsumeRemainingBytesAsString();
        checkInteger(text, 64, [](const std::string& t) { return runtime::strToInt64(t); });
        checkInteger(text, 32, [](const std::string& t) { return runtime::strToInt(t); });
        break;
    }
    case 1: {
        const auto value = input.ConsumeIntegral<std::int64_t>();
        fuzzing::require(runtime::strToInt64(runtime::intToStr(value)) == value,
                         "decimal text of a 64-bit value does not read back");
        break;
    }
    case 2:
        checkDateText(input.ConsumeRemainingBytesAsString());
        break;
    case 3: {
        // Any bit pattern, any value of the calendar, or a few steps of the last bit away from a
        // day's start, where the rounding to the millisecond carries into the next day.
        double value = 0;
        switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0:
            value = input.ConsumeFloatingPoint<double>();
            break;
        case 1:
            value = input.ConsumeFloatingPointInRange(-693600.0, 2958470.0);
            break;
        default: {
            static constexpr double kEdges[] = {-693594.0, -693593.0, -1.0,      0.0,
                                                1.0,       46377.0,   2958465.0, 2958466.0};
            value = kEdges[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kEdges) - 1)];
            const int steps = input.ConsumeIntegralInRange(-4096, 4096);
            for (int i = 0; i < std::abs(steps); ++i)
                value = std::nextafter(value, steps < 0 ? -HUGE_VAL : HUGE_VAL);
            break;
        }
        }
        checkDateValue(value);
        break;
    }
    default: {
        runtime::DateTimeParts parts;
        parts.year = input.ConsumeIntegralInRange(-2, 10001);
        parts.month = input.ConsumeIntegralInRange(-1, 14);
        parts.day = input.ConsumeIntegralInRange(-1, 33);
        parts.hour = input.ConsumeIntegralInRange(-1, 25);
        parts.minute = input.ConsumeIntegralInRange(-1, 61);
        parts.second = input.ConsumeIntegralInRange(-1, 61);
        parts.millisecond = input.ConsumeIntegralInRange(-1, 1000);
        checkParts(parts);
        break;
    }
    }
    return 0;
}
