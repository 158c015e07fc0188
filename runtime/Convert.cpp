// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Convert.h"

#include <limits>

#include "runtime/RuntimeError.h"

namespace runtime {

namespace {

// Turns text into signed integers and back. Both text readers share one parser, which takes the
// width in bits, works on an unsigned 64-bit magnitude and reports refusal by its return value.
// The public functions turn that refusal into an exception carrying the caller's whole text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the text as an unsigned magnitude with a sign; hexadecimal is a bit pattern of `bits` bits.
// Returns false for any text the rules do not accept.
bool parseInteger(std::string_view text, int bits, std::int64_t& result)
{
    std::size_t i = 0;
    // Only spaces are skipped, and only here: a tab, or a blank after the sign or the digits,
    // makes the text invalid.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    if (rest.empty())
        return false;

    std::size_t hexStart = 0;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
        hexStart = 1;
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hexStart = 2;

    if (hexStart > 0) {
        const std::string_view digits = rest.substr(hexStart);
        // Leading zeros count towards the width, so nine digits are refused for 32 bits even when
        // the value would fit.
        if (digits.empty() || digits.size() > static_cast<std::size_t>(bits / 4))
            return false;
        std::uint64_t pattern = 0;
        for (const char c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                return false;
            pattern = (pattern << 4) | static_cast<std::uint64_t>(d);
        }
        // Two's complement negation on the unsigned pattern; the 32-bit cast below drops the upper
        // half, so "-$1" gives FFFFFFFF, which is -1.
        if (negative)
            pattern = ~pattern + 1;
        if (bits == 32)
            result = static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
        else
            result = static_cast<std::int64_t>(pattern);
        return true;
    }

    // Decimal: the magnitude may reach 2^(bits-1) when negative.
    const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    std::uint64_t magnitude = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9')
            return false;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the magnitude can't overflow. For 32 bits the limit is
        // 2147483647: after 214748364 a 7 passes, while an 8 lowers the quotient to 214748363 and
        // is refused.
        if (magnitude > (limit - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
    }
    // Negated while unsigned, because the lowest value has no positive counterpart in the signed
    // type.
    result =
        negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
    return true;
}

} // namespace

std::int64_t strToInt64(std::string_view text)
{
    std::int64_t value = 0;
    if (!parseInteger(text, 64, value))
        throw notValidInteger(text);
    return value;
}

std::int32_t strToInt(std::string_view text)
{
    std::int64_t value = 0;
    if (!parseInteger(text, 32, value))
        throw notValidInteger(text);
    return static_cast<std::int32_t>(value);
}

std::string intToStr(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace runtime
