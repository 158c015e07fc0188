// SPDX-License-Identifier: GPL-3.0-or-later
// The rule of one-line fields: no line break and no control character, and a line break that ends
// an inserted text dropped.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/OneLine.h"

namespace {

// The accepted rows sit right beside the refused ones, so a range that is one off fails here. C2
// 80 to C2 9F are control characters, while C2 A0 and C2 A9 pass; E2 80 A8 and E2 80 A9 are
// separators, while their neighbours A7 and AA pass.
TEST(OneLine, TellsTextsWithALineBreakOrAControlCharacter)
{
    const struct {
        const char* what;
        // A std::string carries its own length, so the NUL row really holds three bytes; as a
        // const char* it would end after "a" and pass as one line.
        std::string text;
        bool oneLine;
    } cases[] = {
        {"empty", "", true},
        {"letters and blanks", "Иван Петров 12", true},
        {"punctuation and symbols", "a-b_c!@#$%^&*()~`'\"<>?/\\|{}[]", true},
        {"no-break space and a letter after C2", "a\xC2\xA0\xC2\xA9", true},
        {"a three-byte letter beside the separators", "\xE2\x80\xA7\xE2\x80\xAA", true},
        {"LF", "a\nb", false},
        {"CR", "a\rb", false},
        {"trailing LF", "ответ\n", false},
        {"tab", "a\tb", false},
        {"NUL", std::string("a\0b", 3), false},
        {"escape", "\x1B[2J", false},
        {"DEL", "a\x7F", false},
        {"C1 next line", "a\xC2\x85", false},
        {"C1 first", "\xC2\x80", false},
        {"C1 last", "\xC2\x9F", false},
        {"line separator", "a\xE2\x80\xA8", false},
        {"paragraph separator", "\xE2\x80\xA9z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime::isOneLine(c.text), c.oneLine) << c.what;
}

// The first argument is the text up to the cursor, the second the text behind it. Both are
// checked, but the result is the first alone: "ab\n" with "cd" gives "ab". CR LF counts as one
// line end, whereas "\n\n" loses one and is refused for the other.
TEST(OneLine, AnEditKeepsItsTextDropsTheLineBreakItEndsWithOrIsRefused)
{
    const struct {
        const char* what;
        const char* before;
        const char* after;
        // No value means the edit is refused; an empty string is an accepted edit that leaves
        // nothing, as for a lone "\n".
        std::optional<std::string> kept;
    } cases[] = {
        {"typed", "текст", "", "текст"},
        {"pasted with LF", "текст\n", "", "текст"},
        {"pasted with CR LF", "текст\r\n", "", "текст"},
        {"pasted with CR", "текст\r", "", "текст"},
        {"pasted with LF into the middle", "ab\n", "cd", "ab"},
        {"a line break alone", "\n", "", ""},
        {"only one line end is dropped", "текст\n\n", "", std::nullopt},
        {"a line break inside", "две\nстроки", "", std::nullopt},
        {"a line break inside, then one at the end", "a\nb\n", "", std::nullopt},
        {"a tab at the end", "текст\t", "", std::nullopt},
        {"a control character after the cursor", "ab", "c\x01", std::nullopt},
        {"a line break after the cursor is not the inserted one's end", "ab", "\ncd", std::nullopt},
        {"a line separator at the end", "a\xE2\x80\xA8", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime::oneLineEdit(c.before, c.after), c.kept) << c.what;
}

} // namespace
