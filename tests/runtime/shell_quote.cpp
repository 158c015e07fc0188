// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "runtime/ShellQuote.h"

namespace {

// Checks shellQuoted against a table: paths of plain characters, Cyrillic included, come back
// unchanged, the rest in single quotes, where an inner quote becomes '\'' because nothing can be
// escaped between single quotes.
TEST(ShellQuoted, LeavesPlainWordsAndQuotesTheRest)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/desk", "/home/u/desk"},
        {"/home/u/рабочий-стол_2.0", "/home/u/рабочий-стол_2.0"},
        {"/home/u/my desk", "'/home/u/my desk'"},
        {"/tmp/it's", "'/tmp/it'\\''s'"},
        {"/tmp/$HOME;rm", "'/tmp/$HOME;rm'"},
        {"", "''"},
    };
    for (const auto& [word, quoted] : cases)
        EXPECT_EQ(runtime::shellQuoted(word), quoted) << word;
}

} // namespace
