// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// One row of a program's command line: what the person types, what it takes and what `--help`
// says about it. The parser and the help printer read the same rows, so an option is written once.
struct Option {
    enum class Kind {
        // Stands alone: --force.
        Flag,
        // Takes a value, as the next word or after "=": --key KEY, --key=KEY.
        Value,
        // Answered before anything else is looked at: --help, --version.
        Information,
        // A word that is no option (a folder, a file): shown in the help, never parsed as a name.
        Operand,
    };
    // The program's own number for the row.
    int id = 0;
    Kind kind = Kind::Flag;
    // "--key"; empty for an operand.
    std::string_view name;
    // A second, short name ("-h"), or empty.
    std::string_view shortName;
    // What the value is called in the help ("КЛЮЧ"); for an operand, the operand's name.
    std::string_view value;
    // One paragraph in Russian; the printer wraps it.
    std::string_view help;
    // Rows of one group other than 0 exclude each other: the second one given is an error.
    int group = 0;

    static constexpr Option flag(int id, std::string_view name, std::string_view help)
    {
        return Option{id, Kind::Flag, name, {}, {}, help, 0};
    }
    static constexpr Option withValue(int id, std::string_view name, std::string_view value,
                                      std::string_view help, int group = 0)
    {
        return Option{id, Kind::Value, name, {}, value, help, group};
    }
    static constexpr Option information(int id, std::string_view name, std::string_view shortName,
                                        std::string_view help)
    {
        return Option{id, Kind::Information, name, shortName, {}, help, 0};
    }
    static constexpr Option operand(int id, std::string_view value, std::string_view help)
    {
        return Option{id, Kind::Operand, {}, {}, value, help, 0};
    }
};

// A program's whole command line: its shapes, its rows and the prose around them.
struct OptionTable {
    // The shapes of the command line, one a line, as the top of `--help` and a usage error show.
    std::string_view usage;
    // A paragraph between the shapes and the rows (what the program is); may be empty.
    std::string_view preamble;
    std::span<const Option> rows;
    // What is not about one option, after the rows; may be empty.
    std::string_view epilogue;
};

// The whole text of `--help`: the shapes, the preamble, the rows with their help wrapped beside
// them, the epilogue.
std::string helpText(const OptionTable& table);

// The row that `word` names exactly (its name or its short name), or null. Operands have no name.
const Option* findOption(const OptionTable& table, std::string_view word);

// The first Information row among `words` before a "--", or null.
const Option* informationRequested(const OptionTable& table,
                                   std::span<const std::string_view> words);

// An option found on the command line, with where its value is: the word at `valueWord`, from
// `valueOffset` on (so that a caller can overwrite a secret in place).
struct GivenOption {
    const Option* option = nullptr;
    std::string_view value;
    std::size_t word = 0;
    std::size_t valueWord = 0;
    std::size_t valueOffset = 0;
};

struct ParsedCommandLine {
    enum class Error {
        None,
        // A word that starts with "-" and is no row's name (or a flag given a value).
        Unknown,
        // A Value row as the last word.
        MissingValue,
        // A second row of one group.
        Conflict,
        // An operand past the most allowed.
        ExtraOperand,
    };
    // The options and operands in the order given, up to the first error.
    std::vector<GivenOption> options;
    std::vector<std::string_view> operands;
    Error error = Error::None;
    // The word in error, and the row it names (Unknown: none).
    std::string_view word;
    const Option* option = nullptr;
};

// Reads `words` by the table: "--" ends the options, "-" alone is an operand, a word that starts
// with "-" is an option, everything else an operand. A Value row takes the next word whatever it
// is, or the text after "=". Stops at the first error.
ParsedCommandLine
parseCommandLine(const OptionTable& table, std::span<const std::string_view> words,
                 std::size_t maxOperands = std::numeric_limits<std::size_t>::max());

// `words` without the rows of `table` and their values: what is left for another reader once a
// first one (a toolkit) takes its own options out. "--" and everything behind it are kept.
std::vector<std::string_view> withoutOptions(const OptionTable& table,
                                             std::span<const std::string_view> words);

} // namespace runtime
