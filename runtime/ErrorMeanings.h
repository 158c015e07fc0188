// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// The Russian meaning of a run-time error text, as it stands on the first line of an error box
// ("File not found.", "'x' is not a valid integer value.", "I/O error 13.", ...); empty for a text
// that is not one of the run time's. The meaning never repeats the quoted part of the text, which
// may be something a person typed.
std::string errorMeaning(std::string_view firstLine);

// The text of an error box as a Russian window shows it: the first line as it is, the meaning of
// a run-time text below it, and the lines that were below it (the file and the step) after that.
std::string withErrorMeaning(std::string_view boxText);

} // namespace runtime
