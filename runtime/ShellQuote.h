// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace runtime {

// A word for a command line that a person copies into a POSIX shell: as it is when it holds only
// characters that no shell treats specially, else in single quotes.
std::string shellQuoted(const std::string& word);

} // namespace runtime
