// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/SecretAngle.h"

#include <charconv>
#include <cmath>
#include <string>

#include "runtime/RuntimeError.h"
#include "shell/Shell.h"

namespace varnel {

namespace {

// An angle whose sine is 0, or so close to it that x / sin(angle) leaves the range of the answer
// for an argument that can be asked (π as a long double, 1e-4000), would fail every time the
// secret function is asked; it is known to be unusable as soon as it is read.
bool answerableForEveryArgument(long double angle)
{
    try {
        for (int x = 0; x < Shell::kSecretArguments; ++x)
            Shell::secretFunction(x, angle);
    } catch (const runtime::RuntimeError&) {
        return false;
    }
    return true;
}

} // namespace

std::optional<long double> secretAngleFromSetting(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string digits(text);
    // People here write 0,7 for 0.7: one comma, and no point, is the decimal separator.
    const std::size_t comma = digits.find(',');
    if (comma != std::string::npos && digits.find(',', comma + 1) == std::string::npos &&
        digits.find('.') == std::string::npos)
        digits[comma] = '.';
    long double angle = 0;
    // from_chars reads as strtold does in the C locale, whatever the desktop's decimal separator.
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, angle);
    if (digits.empty() || error != std::errc() || stop != end || !std::isfinite(angle) ||
        !answerableForEveryArgument(angle))
        return std::nullopt;
    return angle;
}

} // namespace varnel
