// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// The texts of one-line fields (a login, a password, an answer, a name, a key): a line break or a
// control character in them could never be typed again, and a stored one would lock its owner out.
// Control characters are those of C0 and C1 and DEL; the line and paragraph separators count as
// line breaks. Texts are UTF-8.
bool isOneLine(std::string_view text);

// What a one-line field keeps of an edit, given the field's text on both sides of the cursor just
// after it (a paste, a drop or an input method's text ends at the cursor): one line break that the
// inserted text ended with (LF, CR LF or CR) is dropped, as a text copied with its line end is
// meant without it. The text before the cursor comes back, dropped so, when the whole text is then
// one line; nothing when it still holds a line break or a control character, and the edit is
// refused.
std::optional<std::string> oneLineEdit(std::string_view beforeCursor, std::string_view afterCursor);

// Said when a one-line field refuses what was put into it.
inline constexpr std::string_view kOneLineRefusal =
    "Текст не вставлен: поле принимает одну строку, без переводов строки и управляющих "
    "символов.";
// Said by a handler that finds such a character in the value of a field: "<field> <this>".
inline constexpr std::string_view kNoLineBreaks =
    "не может содержать переводов строки и управляющих символов.";

} // namespace runtime
