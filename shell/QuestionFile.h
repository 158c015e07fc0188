// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varnel {

// The question file's layout. Its first line holds N, and the control questions 1 to N-1 follow
// one a line, so that question k is the line numbered k from 0 (runtime::readLineAt); the lines
// end with CR LF. A journal slot's question numbers (Journal::questionNumber) point into it.

// The longest question, in bytes: the classic text line.
inline constexpr std::size_t kLongestQuestion = 255;

// The file's text for `questions` (numbers 1 to questions.size()).
std::string questionFileText(const std::vector<std::string>& questions);

// N, read from the first line as the shell reads it: blanks may stand before it, an optional sign
// and decimal digits make it, and whatever follows is ignored. A line that does not begin so, or
// whose number does not fit, is not a valid integer value (runtime::ConvertError).
int questionCount(const std::string& firstLine);

} // namespace varnel
