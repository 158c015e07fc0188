// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// The events of the warnings log.
enum class Warning {
    AccessDenied,      // a login that matches no slot; the value is the typed login
    PasswordExpired,   // a login refused for an expired password; the typed login
    WrongAnswer,       // a wrong answer to the authentication question; the slot's login
    MissedAnswer,      // no answer in time; the slot's login
    Annulled,          // a user annulled after a second failure; the slot's login
    UserAdded,         // a registration by the administrator; the new login and the slot
    SignatureMismatch, // start-up: the journal does not match its stored signature
    KeyChanged,        // start-up: the administrator key expired and was replaced
    Recovered,         // start-up: the service files of a run without shutdown were taken over
    AdminReset,        // varnel-init --reset-admin gave the administrator a new password
    // Not an event: the number of events, so that the build can check that each has its line.
    // A new event goes above.
    Count,
};

inline constexpr auto kWarningEvents = static_cast<std::size_t>(Warning::Count);

// The event text of a warnings-log line (the clock's text goes before it). `value` goes into the
// line neutralised by logSafe; `slot` (0-3) is named as the slot's number from 1. Events without
// a value take neither.
std::string warningText(Warning event, std::string_view value = {}, int slot = 0);

// The value that a line of the warnings log names, as the line holds it (neutralised by logSafe):
// the login of a login, answer or annulment line, the new login of a registration. Nothing for a
// line that names none, or that is no line of the shell's.
std::optional<std::string> warningValue(std::string_view line);

// A value written into a warnings-log line with its control characters neutralised (line feed as
// "\n", carriage return as "\r", others as "\xNN", and the backslash itself as "\\"), so a typed
// login cannot forge a line nor pass for a neutralised one. Printable
// text, Cyrillic included, is left as it is.
std::string logSafe(std::string_view value);

// A line of the log as it goes to a terminal: the shell writes none with a control byte, so one
// that is there (a damaged or foreign file) is shown as "\xNN", as logSafe writes it, and can move
// no cursor; the line's own neutralised values are shown as they stand.
std::string printableLine(std::string_view line);

} // namespace varnel
