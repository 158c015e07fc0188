// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Warnings.h"

namespace varnel {

std::string logSafe(std::string_view value)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string safe;
    safe.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            // Doubled, so that a typed "\n" never reads like a neutralised line feed.
            safe += "\\\\";
        } else if (byte == '\n') {
            safe += "\\n";
        } else if (byte == '\r') {
            safe += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Tabs too: a log line is one field of text, and 0x1A would end the text for a reader.
            safe += "\\x";
            safe += kHex[byte >> 4];
            safe += kHex[byte & 0x0F];
        } else {
            safe += c;
        }
    }
    return safe;
}

} // namespace varnel
