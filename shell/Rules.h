// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shell's rules that more than one place applies: the start-up, the handlers, provisioning
// and varnel-init read them from here. The journal's layout and attribute names are the
// journal's own (Journal.h); the service folder's files are in ServiceFiles.h; the warnings-log
// lines in Warnings.h; the administrator key's text (15 digits 0 to 8) is runtime's
// (runtime/Random.h), since the encryptor draws its keys the same way.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/Utf8.h"

namespace varnel {

// The working folders, named by their letters; a user's rights in the journal carry the same
// letters.
inline constexpr std::array<const char*, 5> kWorkingFolders = {"A", "B", "C", "D", "E"};

// The administrator's login: a login under this name takes the administrator's path.
inline constexpr std::string_view kAdminLogin = "Admin";

// What the login writes into a user's password when it finds the password expired.
inline constexpr std::string_view kExpiredPassword = "Время действия вышло";

// A password has 5 to 20 characters (not bytes).
inline constexpr std::size_t kPasswordMinChars = 5;
inline constexpr std::size_t kPasswordMaxChars = 20;

// Days a registered user's password is valid.
inline constexpr double kPasswordLifeDays = 8.0;
// A password that ends within this many days is announced at the login and while the user works.
inline constexpr double kPasswordNoticeDays = 2.0;
// Days an administrator key is valid, from provisioning and from each change of the key.
inline constexpr int kKeyLifeDays = 10;
// Days from a reminder to look at the journals to the next one.
inline constexpr double kJournalReminderDays = 2.0;

inline bool passwordLengthAllowed(std::string_view password)
{
    const std::size_t length = runtime::utf8Length(password);
    return length >= kPasswordMinChars && length <= kPasswordMaxChars;
}

// The password length as the texts that ask for a password say it: "от 5 до 20 символов".
inline std::string passwordLengthText()
{
    return "от " + std::to_string(kPasswordMinChars) + " до " + std::to_string(kPasswordMaxChars) +
           " символов";
}
// The same in short, for a prompt: "5-20 символов".
inline std::string passwordRangeText()
{
    return std::to_string(kPasswordMinChars) + "-" + std::to_string(kPasswordMaxChars) +
           " символов";
}
// The least length alone, for the caption beside the field: "не менее 5 символов".
inline std::string passwordMinLengthText()
{
    return "не менее " + std::to_string(kPasswordMinChars) + " символов";
}

} // namespace varnel
