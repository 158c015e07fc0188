// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/TextFile.h"
#include "shell/ServiceFiles.h"

namespace testing_support {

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

} // namespace testing_support
