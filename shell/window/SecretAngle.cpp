// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/SecretAngle.h"

#include <charconv>
#include <cmath>
#include <string>

namespace varnel {

SecretAngle secretAngleFromSetting(const QString& text)
{
    const std::string digits = text.trimmed().toStdString();
    long double angle = 0;
    // from_chars reads as strtold does in the C locale, whatever the desktop's decimal separator.
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, angle);
    if (digits.empty() || error != std::errc() || stop != end || !std::isfinite(angle) ||
        sinl(angle) == 0.0L)
        return {kDeliveredSecretAngle, true};
    return {angle, false};
}

} // namespace varnel
