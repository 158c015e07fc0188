// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/DateTime.h"
#include "runtime/TextFile.h"
#include "shell/ServiceFiles.h"
#include "shell/Warnings.h"

namespace testing_support {

// The lines of the warnings log that the tests expect are built from the shell's own table of
// events (shell/Warnings.h); its texts are checked against the required ones in one test of their
// own (journal_warnings.cpp), so that a wrong text fails there.

// A line as the shell writes it with the clock reading `at`: the clock's text, then the event's
// text (varnel::warningText) naming `value` (a login) and `slot` where the event names them.
inline std::string warnLine(runtime::DateTime at, varnel::Warning event,
                            std::string_view value = {}, int slot = 0)
{
    return runtime::dateTimeToStr(at) + varnel::warningText(event, value, slot);
}

// The same line with `logged` standing in it exactly as given, not neutralised again: for the
// tests of the neutralising itself, which write out the value as the log must hold it.
inline std::string warnLineAsLogged(runtime::DateTime at, varnel::Warning event,
                                    const std::string& logged, int slot = 0)
{
    const std::string mark = "<value>";
    std::string line = warnLine(at, event, mark, slot);
    return line.replace(line.find(mark), mark.size(), logged);
}

// The texts of the start-up's lines that the shell tests count.
inline const std::string kMismatch = varnel::warningText(varnel::Warning::SignatureMismatch);
inline const std::string kRecovered = varnel::warningText(varnel::Warning::Recovered);

// The lines of the plain warnings log of the working folder `root` (in a run), read as text.
inline std::vector<std::string> warnLinesIn(const std::filesystem::path& root)
{
    std::vector<std::string> lines;
    runtime::TextReader reader = runtime::TextReader::open(root / varnel::files::Warn);
    while (!reader.eof())
        lines.push_back(reader.readLine());
    reader.close();
    return lines;
}

// Line number `index` (0 = the first) of a text file, read as the shell reads its question file.
inline std::string textLineAt(const std::filesystem::path& path, int index)
{
    runtime::TextReader reader = runtime::TextReader::open(path);
    std::string line = runtime::readLineAt(reader, index);
    reader.close();
    return line;
}

} // namespace testing_support
