// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// Text to signed 64-bit integer: optional leading blanks, an optional sign, then decimal digits
// with nothing after them, inside the signed 64-bit range; or, after the blanks and sign, "$", "x"
// or "0x" (either case) and 1 to 16 hexadecimal digits read as a 64-bit pattern (a minus sign
// negates it). Anything else, empty text included, throws notValidInteger(text).
std::int64_t strToInt64(std::string_view text);
// The same rules for a signed 32-bit integer (hexadecimal up to 8 digits).
std::int32_t strToInt(std::string_view text);
// Decimal text: a minus sign for negative values, no plus sign, no leading zeros.
std::string intToStr(std::int64_t value);

} // namespace runtime
