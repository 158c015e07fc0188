// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/OneLine.h"

#include <cstddef>

namespace runtime {

// The scan needs no decoding: in valid UTF-8 the bytes C2 and E2 only ever start a character, so a
// match is never the middle of another one. Empty text counts as one line.
bool isOneLine(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        // U+0080 to U+009F: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return false;
        }
        // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
        if (byte == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xA8 || last == 0xA9)
                return false;
        }
    }
    return true;
}

std::optional<std::string> oneLineEdit(std::string_view beforeCursor, std::string_view afterCursor)
{
    // CR LF is tested first, since the test for a lone LF would leave a CR behind and the edit
    // would be refused. "ab\r\n" gives "ab"; "ab\n\n" loses one LF, keeps the other and is
    // refused.
    if (beforeCursor.ends_with("\r\n"))
        beforeCursor.remove_suffix(2);
    else if (beforeCursor.ends_with('\n') || beforeCursor.ends_with('\r'))
        beforeCursor.remove_suffix(1);
    if (!isOneLine(beforeCursor) || !isOneLine(afterCursor))
        return std::nullopt;
    return std::string(beforeCursor);
}

} // namespace runtime
