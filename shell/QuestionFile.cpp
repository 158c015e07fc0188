// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuestionFile.h"

#include <string_view>

#include "runtime/Convert.h"
#include "runtime/RuntimeError.h"

namespace varnel {

// Writes the question file's text and reads the count back from its first line. The count includes
// its own line: three questions give "4".
std::string questionFileText(const std::vector<std::string>& questions)
{
    std::string text = std::to_string(questions.size() + 1) + "\r\n";
    for (const std::string& q : questions)
        text += q + "\r\n";
    return text;
}

int questionCount(const std::string& firstLine)
{
    const std::string& line = firstLine;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    const std::size_t start = i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        ++i;
    const std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    // An empty line, a lone sign or a leading letter has no digits.
    if (i == digits)
        throw runtime::notValidInteger(line);
    try {
        // Blanks and trailing text are cut off but the sign stays: " +12 x" passes "+12".
        return runtime::strToInt(std::string_view(line).substr(start, i - start));
    } catch (const runtime::ConvertError&) {
        // A number out of range is reported with the whole line.
        throw runtime::notValidInteger(line);
    }
}

} // namespace varnel
