// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/TextFile.h"
#include "shell/ServiceFiles.h"

namespace testing_support {

// The texts of the warnings-log lines that the shell tests look for, after the date: written out
// here, not taken from the shell, so that a changed text fails the tests.
inline const std::string kMismatch = " Сигнатура регистрационного журнала не совпала! ";
inline const std::string kRecovered =
    " Служебные файлы восстановлены после незавершённого сеанса работы ";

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
