// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The values every shell test folder is made with, written once: the rigs, the fakes and the
// tests that build a shell by hand all take them from here.

#include <string>
#include <vector>

#include "runtime/DateTime.h"

namespace testing_support {

// The administrator's password of a provisioned test folder.
inline constexpr const char* kAdminPassword = "adminpass";
// 21.12.2026 12:00:00: the clock at provisioning and the manual clock's default reading; the
// administrator key then expires 10 days later.
inline constexpr runtime::DateTime kProvisionedAt = 46377.5;
// The administrator key's digits a test folder is provisioned with.
inline constexpr const char* kKeyDigits = "123456780123456";
// The key that a rotation draws, unless a rig hands out others.
inline constexpr const char* kDrawnKeyDigits = "876543210876543";
// The secret function's angle.
inline constexpr long double kSecretAngle = 0.5L;
// The control questions a test folder is provisioned with: question number k (1..) is
// kQuestions[k - 1].
inline const std::vector<std::string> kQuestions = {
    "Девичья фамилия матери?", "Кличка первого питомца?", "Город рождения?",
    "Любимая книга?",          "Номер первой школы?",     "Имя лучшего друга?"};

} // namespace testing_support
