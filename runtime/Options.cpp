// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Options.h"

#include <algorithm>

#include "runtime/Utf8.h"

namespace runtime {

namespace {

// The layout of the rows: indented, their help in a column beside them, no line past the width.
constexpr std::size_t kIndent = 4;
constexpr std::size_t kGap = 2;
// Caps the help column at 4 + 22 + 2 = 28, which leaves the help at least 79 - 28 = 51 columns and
// keeps that subtraction in helpText from wrapping below zero.
constexpr std::size_t kWidestLeft = 22;
constexpr std::size_t kLineWidth = 79;

// What a terminal shows of UTF-8 text: one column a character.
std::size_t columns(std::string_view text)
{
    return utf8Length(text);
}

// The row as the person types it: "-h, --help", "--key КЛЮЧ", "ПАПКА".
std::string leftPart(const Option& row)
{
    if (row.kind == Option::Kind::Operand)
        return std::string(row.value);
    std::string left;
    if (!row.shortName.empty())
        left.append(row.shortName).append(", ");
    left.append(row.name);
    if (row.kind == Option::Kind::Value)
        left.append(" ").append(row.value);
    return left;
}

// `text` broken at spaces into lines of at most `width` columns (a longer word alone on its line).
std::vector<std::string_view> wrapped(std::string_view text, std::size_t width)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // `end` counts bytes and `taken` counts columns; they differ for Cyrillic text. With width
        // 5, "aa bb cc" takes "aa" (2), then "bb" (2 + 1 + 2 = 5), and stops at "cc" (8).
        std::size_t end = 0;
        std::size_t taken = 0;
        while (end < text.size()) {
            const std::size_t space = text.find(' ', end);
            const std::size_t wordEnd = space == std::string_view::npos ? text.size() : space;
            const std::size_t wide = columns(text.substr(end, wordEnd - end));
            // The first word passes whatever its width, so each round consumes at least one byte
            // and the outer loop ends.
            if (taken > 0 && taken + 1 + wide > width)
                break;
            taken += (taken > 0 ? 1 : 0) + wide;
            end = wordEnd == text.size() ? wordEnd : wordEnd + 1;
        }
        std::string_view line = text.substr(0, end);
        while (line.ends_with(' '))
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end);
    }
    return lines;
}

bool hasName(const Option& row, std::string_view word)
{
    // Rows without a short name hold an empty one, which an empty word would match, such as the
    // part before "=" in "=x".
    return row.kind != Option::Kind::Operand && !word.empty() &&
           (row.name == word || row.shortName == word);
}

// The row an option word names: the word itself, or a Value row's name before an "=" in it.
struct Match {
    const Option* row = nullptr;
    // Where the joined value starts in the word; 0 when the word is the name alone.
    std::size_t valueAt = 0;
};

Match matchOption(const OptionTable& table, std::string_view word)
{
    if (const Option* row = findOption(table, word))
        return {row, 0};
    // The first "=" splits the word, so a value may hold more of them. "--key=K" gives valueAt 6;
    // "--key=" gives 6 too, with an empty value, and does not reach for the next word.
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos)
        return {};
    const Option* row = findOption(table, word.substr(0, equals));
    // Only a Value row may be joined to a value: "--force=1" matches nothing when --force is a
    // flag.
    if (row == nullptr || row->kind != Option::Kind::Value)
        return {};
    return {row, equals + 1};
}

} // namespace

std::string helpText(const OptionTable& table)
{
    std::string text(table.usage);
    if (!table.preamble.empty())
        text.append("\n").append(table.preamble);
    std::size_t left = 0;
    // Wider rows count only as the cap, so one long name cannot push the help of all rows to the
    // right.
    for (const Option& row : table.rows)
        left = std::max(left, std::min(columns(leftPart(row)), kWidestLeft));
    const std::size_t column = kIndent + left + kGap;
    text.append("\nПараметры:\n");
    for (const Option& row : table.rows) {
        const std::string part = leftPart(row);
        text.append(kIndent, ' ').append(part);
        // `at` is the column the output line has reached. A left part of 22 columns ends at 26,
        // and 26 + 2 still fits column 28; one of 23 sends its help to the next line.
        std::size_t at = kIndent + columns(part);
        for (const std::string_view line : wrapped(row.help, kLineWidth - column)) {
            // A row wider than the column has its help from the next line on.
            if (at + kGap > column) {
                text.append("\n");
                at = 0;
            }
            text.append(column - at, ' ').append(line).append("\n");
            at = 0;
        }
        // Empty help wraps to no lines, so the loop above has not ended the row's line.
        if (row.help.empty())
            text.append("\n");
    }
    if (!table.epilogue.empty())
        text.append("\n").append(table.epilogue);
    return text;
}

const Option* findOption(const OptionTable& table, std::string_view word)
{
    const auto row = std::find_if(table.rows.begin(), table.rows.end(),
                                  [word](const Option& r) { return hasName(r, word); });
    // Points into the caller's rows, as do the results built from it, so the rows must outlive
    // them.
    return row == table.rows.end() ? nullptr : &*row;
}

const Option* informationRequested(const OptionTable& table,
                                   std::span<const std::string_view> words)
{
    for (const std::string_view word : words) {
        if (word == "--")
            break;
        // Each word is looked at alone, without pairing options with values: in "--key --help"
        // this finds --help, while parseCommandLine takes it as the value of --key.
        const Option* row = findOption(table, word);
        if (row != nullptr && row->kind == Option::Kind::Information)
            return row;
    }
    return nullptr;
}

ParsedCommandLine parseCommandLine(const OptionTable& table,
                                   std::span<const std::string_view> words, std::size_t maxOperands)
{
    ParsedCommandLine parsed;
    // Returns a copy of `parsed`, so the options and operands read before the error stay in the
    // result.
    const auto fail = [&parsed](ParsedCommandLine::Error error, std::string_view word,
                                const Option* row) {
        parsed.error = error;
        parsed.word = word;
        parsed.option = row;
        return parsed;
    };
    bool options = true;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        // Only the first "--" is dropped; a later one is an operand, like everything behind the
        // first.
        if (options && word == "--") {
            options = false;
            continue;
        }
        // The size test makes "-" and an empty word operands, and also keeps front() from being
        // called on an empty word.
        if (!options || word.size() < 2 || word.front() != '-') {
            if (parsed.operands.size() >= maxOperands)
                return fail(ParsedCommandLine::Error::ExtraOperand, word, nullptr);
            parsed.operands.push_back(word);
            continue;
        }
        const Match match = matchOption(table, word);
        const Option* row = match.row;
        if (row == nullptr)
            return fail(ParsedCommandLine::Error::Unknown, word, nullptr);
        // Checked before the value is taken, so a conflicting row that also lacks its value
        // reports Conflict. The same row given twice conflicts with itself if it has a group; in
        // group 0 both are recorded.
        if (row->group != 0 && std::any_of(parsed.options.begin(), parsed.options.end(),
                                           [row](const GivenOption& given) {
                                               return given.option->group == row->group;
                                           }))
            return fail(ParsedCommandLine::Error::Conflict, word, row);
        GivenOption given{.option = row, .value = {}, .word = i, .valueWord = i, .valueOffset = 0};
        if (match.valueAt != 0) {
            given.valueOffset = match.valueAt;
            given.value = word.substr(match.valueAt);
        } else if (row->kind == Option::Kind::Value) {
            if (i + 1 >= words.size())
                return fail(ParsedCommandLine::Error::MissingValue, word, row);
            // Moving `i` on keeps the value from being read again as an option or operand, even
            // when it is "--". For "--key K" at words 2 and 3, word is 2, valueWord 3 and
            // valueOffset 0; "--key=K" at 2 gives 2, 2 and 6.
            given.valueWord = ++i;
            given.value = words[i];
        }
        parsed.options.push_back(given);
    }
    return parsed;
}

std::vector<std::string_view> withoutOptions(const OptionTable& table,
                                             std::span<const std::string_view> words)
{
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--") {
            kept.insert(kept.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
            break;
        }
        const Match match = matchOption(table, words[i]);
        if (match.row == nullptr) {
            kept.push_back(words[i]);
            continue;
        }
        // Skips the separate value too: "--key K -x a" leaves "-x a" when the table has only
        // --key. If the name is the last word, `i` just passes the end and the loop stops without
        // an error.
        if (match.row->kind == Option::Kind::Value && match.valueAt == 0)
            ++i;
    }
    return kept;
}

} // namespace runtime
