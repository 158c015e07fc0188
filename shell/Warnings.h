// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace varnel {

// A value written into a warnings-log line with its control characters neutralised (line feed as
// "\n", carriage return as "\r", others as "\xNN", and the backslash itself as "\\"), so a typed
// login cannot forge a line nor pass for a neutralised one. Printable
// text, Cyrillic included, is left as it is.
std::string logSafe(std::string_view value);

} // namespace varnel
