// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace varnel {

// The secret angle as delivered, in radians; the setting "SecretAngle" replaces it.
inline constexpr long double kDeliveredSecretAngle = 0.5L;
inline constexpr const char* kSecretAngleKey = "SecretAngle";

struct SecretAngle {
    long double radians = kDeliveredSecretAngle;
    // The setting's text could not be used (not a number, not finite, or an angle whose sine is
    // so near 0 that the secret function has no answer for some argument).
    bool fellBack = false;
};

// The angle that a setting's text gives: a decimal number in the C locale's form, blanks around it
// allowed; anything else gives the delivered angle.
SecretAngle secretAngleFromSetting(const QString& text);

} // namespace varnel
