// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Checks that every row of a program's option table reaches the person: in what `--help` printed
// and as an entry of each of the program's manual pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Options.h"

namespace testing_support {

// The manual pages of `program`: the English one and the Russian one.
inline std::vector<std::filesystem::path> manualPages(const std::string& program)
{
    const std::filesystem::path packaging =
        std::filesystem::path(TEST_DATA_DIR) / ".." / ".." / "packaging";
    return {packaging / (program + ".1"), packaging / "ru" / (program + ".1")};
}

// `text` with every run of spaces and line ends made one space, so that a wrapped paragraph reads
// as one line.
inline std::string oneLine(const std::string& text)
{
    std::string flat;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && (flat.empty() || flat.back() == ' '))
            continue;
        flat += blank ? ' ' : c;
    }
    return flat;
}

// A name as the manual pages write it: every "-" as "\-".
inline std::string manualForm(std::string_view name)
{
    std::string form;
    for (const char c : name) {
        if (c == '-')
            form += '\\';
        form += c;
    }
    return form;
}

// The words of the tag lines of a page's `.TP` entries (".BI \-\-key " KEY"" gives "\-\-key" and
// "KEY"), the macro left out.
inline std::vector<std::vector<std::string>> manualEntries(const std::filesystem::path& page)
{
    std::ifstream in(page);
    std::vector<std::vector<std::string>> entries;
    std::string line;
    bool tag = false;
    while (std::getline(in, line)) {
        if (tag) {
            std::vector<std::string> words;
            std::string word;
            for (const char c :
                 line.substr(line.find(' ') == std::string::npos ? line.size() : line.find(' '))) {
                if (c == ' ' || c == '"' || c == ',') {
                    if (!word.empty())
                        words.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            if (!word.empty())
                words.push_back(word);
            entries.push_back(words);
        }
        tag = line == ".TP";
    }
    return entries;
}

// Every named row: its names and its help in `help`, its names as the tag of an entry of each
// manual page of `program`.
inline void expectRowsInHelpAndManualPages(const runtime::OptionTable& table,
                                           const std::string& help, const std::string& program)
{
    const std::string flatHelp = oneLine(help);
    for (const runtime::Option& row : table.rows) {
        SCOPED_TRACE(row.kind == runtime::Option::Kind::Operand ? std::string(row.value)
                                                                : std::string(row.name));
        EXPECT_NE(flatHelp.find(oneLine(std::string(row.help))), std::string::npos) << help;
        if (row.kind == runtime::Option::Kind::Operand)
            continue;
        EXPECT_NE(help.find(row.name), std::string::npos) << help;
        for (const std::filesystem::path& page : manualPages(program)) {
            bool found = false;
            for (const std::vector<std::string>& words : manualEntries(page)) {
                bool named = false;
                bool shortNamed = row.shortName.empty();
                for (const std::string& word : words) {
                    named = named || word == manualForm(row.name);
                    shortNamed = shortNamed || word == manualForm(row.shortName);
                }
                found = found || (named && shortNamed);
            }
            EXPECT_TRUE(found) << page << " has no entry for " << row.name;
        }
    }
}

} // namespace testing_support
