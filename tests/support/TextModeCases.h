// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts in the text mode of runtime::TextModeScanner and the lines it reads from them. Both
// readers of the text mode go through this one table: TextReader must give the lines, and the
// shell's trim must give them back joined by CR LF with the last one cut.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/TextFile.h"

namespace testing_support {

inline std::vector<std::string> readAll(const std::filesystem::path& path)
{
    runtime::TextReader reader = runtime::TextReader::open(path);
    std::vector<std::string> lines;
    while (!reader.eof())
        lines.push_back(reader.readLine());
    reader.close();
    return lines;
}

struct ReadCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
};

inline std::vector<ReadCase> textModeCases()
{
    const std::string longLine(300, 'q');
    const std::string overBuffer(4095, 'b'); // the reader takes 4096 bytes at a time
    const std::string overChunk(16383, 'c'); // the trim is fed 16384 bytes at a time
    std::vector<ReadCase> cases = {
        {"empty file", "", {}},
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"no final line end", "one\r\ntwo", {"one", "two"}},
        {"lone CR dropped", "o\rne\r\ntwo\r", {"one", "two"}},
        {"CR CR LF", "one\r\r\ntwo", {"one", "two"}},
        {"empty lines", "\r\n\n\r\nx", {"", "", "", "x"}},
        {"lone CR after a line end starts a line", "one\r\n\r", {"one", ""}},
        {"CR before 0x1A dropped", "a\r\x1A\r\nb", {"a"}},
        {"0x1A ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
        {"0x1A at a line start", "one\r\n\x1Atwo", {"one"}},
        {"0x1A first", "\x1A\r\nx", {}},
        {"long line whole", longLine + "\r\nend", {longLine, "end"}},
        {"UTF-8 bytes kept", "Время действия вышло\r\n", {"Время действия вышло"}},
        {"NUL kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        {"CR LF across the reader's buffer", overBuffer + "\r\nx", {overBuffer, "x"}},
        {"lone CR at the reader's buffer end", overBuffer + "\rx", {overBuffer + "x"}},
        {"0x1A right behind the reader's buffer", overBuffer + "z\x1Ay", {overBuffer + "z"}},
        {"CR LF across the trim's chunk", overChunk + "\r\nlast", {overChunk, "last"}},
        {"last line across the trim's chunk", "a\n" + overChunk + "dd", {"a", overChunk + "dd"}},
    };
    // The trim takes runs of CR LF lines 64 bytes at a time: each kind of line end, and a 0x1A,
    // right before, on and behind the edges of those pieces, with more lines behind it.
    const std::string more(100, 's');
    for (const std::size_t at : {62, 63, 64, 65, 127, 128}) {
        const std::string first(at, 'p');
        const std::vector<std::string> lines = {first, "second", more, "end"};
        const std::string rest = "second\r\n" + more + "\r\nend";
        const std::string where = " at " + std::to_string(at);
        cases.push_back({"CR LF" + where, first + "\r\n" + rest, lines});
        cases.push_back({"LF" + where, first + "\n" + rest, lines});
        cases.push_back({"CR CR LF" + where, first + "\r\r\n" + rest, lines});
        cases.push_back({"lone CR" + where, first + "\r" + rest, {first + "second", more, "end"}});
        cases.push_back({"0x1A" + where, first + "\x1A\r\n" + rest, {first}});
    }
    return cases;
}

// The trim as the lines define it.
inline std::string joinedAndCut(const std::vector<std::string>& lines, int cut)
{
    if (lines.empty())
        return {};
    std::string text;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        text += lines[i] + "\r\n";
    std::string last = lines.back();
    if (cut >= 1 && static_cast<std::size_t>(cut) <= last.size())
        last.resize(last.size() - static_cast<std::size_t>(cut));
    return text + last;
}

} // namespace testing_support
