// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace varnel {

// The secret angle as delivered, in radians; the setting "SecretAngle" replaces it.
inline constexpr long double kDeliveredSecretAngle = 0.5L;
inline constexpr const char* kSecretAngleKey = "SecretAngle";

// The angle that a setting's text gives: a decimal number, with a point or a comma as its decimal
// separator ("0.7" and "0,7" alike), blanks around it allowed. Nothing when the text is no
// number, not finite, or an angle whose sine is so near 0 that the secret function has no answer
// for some argument.
std::optional<long double> secretAngleFromSetting(std::string_view text);

} // namespace varnel
