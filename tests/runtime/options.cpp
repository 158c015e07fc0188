// SPDX-License-Identifier: GPL-3.0-or-later
// The option table's parser and its help printer, over a small table of each kind of row.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/Options.h"

namespace {

using runtime::Option;
using runtime::ParsedCommandLine;
using Error = ParsedCommandLine::Error;

enum Row { Force, Key, KeyFile, Help, Folder };

constexpr Option kRows[] = {
    Option::flag(Force, "--force", "Отвечать «продолжить»."),
    Option::withValue(Key, "--key", "КЛЮЧ", "Ключ.", 1),
    Option::withValue(KeyFile, "--key-file", "ФАЙЛ", "Ключ из файла.", 1),
    Option::information(Help, "--help", "-h", "Эта справка."),
    Option::operand(Folder, "ПАПКА", "Папка."),
};
constexpr runtime::OptionTable kTable{
    .usage = "Использование: prog [ПАПКА]\n", .preamble = {}, .rows = kRows, .epilogue = {}};

struct Given {
    int id;
    std::string value;
    std::size_t valueWord;
    std::size_t valueOffset;
};

TEST(Options, ParsesEachShapeAndStopsAtTheFirstError)
{
    struct Case {
        std::vector<std::string_view> words;
        std::size_t maxOperands;
        std::vector<Given> options;
        std::vector<std::string_view> operands;
        Error error;
        std::string_view word;
    };
    constexpr std::size_t kAny = static_cast<std::size_t>(-1);
    const Case cases[] = {
        {{"a", "--force", "b"}, kAny, {{Force, "", 1, 0}}, {"a", "b"}, Error::None, ""},
        {{"--key", "12"}, kAny, {{Key, "12", 1, 0}}, {}, Error::None, ""},
        {{"--key=12"}, kAny, {{Key, "12", 0, 6}}, {}, Error::None, ""},
        {{"--key="}, kAny, {{Key, "", 0, 6}}, {}, Error::None, ""},
        // A value is the next word, whatever it looks like.
        {{"--key-file", "--force"}, kAny, {{KeyFile, "--force", 1, 0}}, {}, Error::None, ""},
        {{"-", "--", "--force", "-h"}, kAny, {}, {"-", "--force", "-h"}, Error::None, ""},
        {{"-h"}, kAny, {{Help, "", 0, 0}}, {}, Error::None, ""},
        {{"--force", "--bogus", "--key"}, kAny, {{Force, "", 0, 0}}, {}, Error::Unknown, "--bogus"},
        {{"--force=yes"}, kAny, {}, {}, Error::Unknown, "--force=yes"},
        {{"--keys"}, kAny, {}, {}, Error::Unknown, "--keys"},
        {{"-x"}, kAny, {}, {}, Error::Unknown, "-x"},
        {{"a", "--key"}, kAny, {}, {"a"}, Error::MissingValue, "--key"},
        // The second of a group is refused before its value is looked for.
        {{"--key", "1", "--key-file"}, kAny, {{Key, "1", 1, 0}}, {}, Error::Conflict, "--key-file"},
        {{"a", "b", "--bogus"}, 1, {}, {"a"}, Error::ExtraOperand, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "" : std::string(c.words.front()) + "...");
        const ParsedCommandLine parsed = runtime::parseCommandLine(kTable, c.words, c.maxOperands);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.word, c.word);
        EXPECT_EQ(parsed.operands, c.operands);
        ASSERT_EQ(parsed.options.size(), c.options.size());
        for (std::size_t i = 0; i < c.options.size(); ++i) {
            EXPECT_EQ(parsed.options[i].option->id, c.options[i].id);
            EXPECT_EQ(parsed.options[i].value, c.options[i].value);
            EXPECT_EQ(parsed.options[i].valueWord, c.options[i].valueWord);
            EXPECT_EQ(parsed.options[i].valueOffset, c.options[i].valueOffset);
        }
    }
}

TEST(Options, InformationIsTheFirstBeforeTheEndOfOptions)
{
    const std::vector<std::string_view> late = {"a", "--force", "-h"};
    ASSERT_NE(runtime::informationRequested(kTable, late), nullptr);
    EXPECT_EQ(runtime::informationRequested(kTable, late)->id, Help);
    const std::vector<std::string_view> behind = {"--", "--help"};
    EXPECT_EQ(runtime::informationRequested(kTable, behind), nullptr);
    // An operand's name is no option.
    EXPECT_EQ(runtime::findOption(kTable, "ПАПКА"), nullptr);
    EXPECT_EQ(runtime::findOption(kTable, ""), nullptr);
}

// Each row in a column beside its names, its help wrapped at 79 characters (counted as a terminal
// shows UTF-8, not in bytes), a row wider than the column with its help below it.
TEST(Options, PrintsTheRowsInAColumnWrappedToTheWidth)
{
    const std::string longHelp = std::string(40, 'x') + " " + "слово слово слово слово слово";
    const Option rows[] = {
        Option::flag(Force, "--force", longHelp),
        Option::withValue(Key, "--a-very-long-option-name", "ЗНАЧЕНИЕ", "Длинное."),
    };
    const runtime::OptionTable table{.usage = "Использование: prog\n",
                                     .preamble = "Что это.\n",
                                     .rows = rows,
                                     .epilogue = "Конец.\n"};
    const std::string help = runtime::helpText(table);
    EXPECT_EQ(help, "Использование: prog\n"
                    "\n"
                    "Что это.\n"
                    "\n"
                    "Параметры:\n"
                    "    --force                 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx слово\n"
                    "                            слово слово слово слово\n"
                    "    --a-very-long-option-name ЗНАЧЕНИЕ\n"
                    "                            Длинное.\n"
                    "\n"
                    "Конец.\n");
}

// What a first reader (the toolkit) leaves of a command line once it takes its own options out.
TEST(Options, LeavesTheWordsThatAreNoRowsOfTheTable)
{
    struct Case {
        std::vector<std::string_view> words;
        std::vector<std::string_view> kept;
    };
    const Case cases[] = {
        {{"--key", "12", "a"}, {"a"}},
        {{"-h", "--key=12", "--force", "a"}, {"a"}},
        {{"--bogus", "a", "--key"}, {"--bogus", "a"}},
        // A flag never takes "=": the word is left, as is everything behind "--".
        {{"--force=1", "--", "--key", "12"}, {"--force=1", "--", "--key", "12"}},
        {{"ПАПКА", "-"}, {"ПАПКА", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words.front()));
        EXPECT_EQ(runtime::withoutOptions(kTable, c.words), c.kept);
    }
}

} // namespace
