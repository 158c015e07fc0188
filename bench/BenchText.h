// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "runtime/BinaryFile.h"

namespace bench {

// `size` bytes of lines of letters with CR LF, the same text for every run and every size (a
// shorter file is the start of a longer one), written a megabyte at a time.
inline void writeText(const std::filesystem::path& path, std::uint64_t size)
{
    std::mt19937 rng(1);
    auto file = runtime::BinaryFile::create(path);
    std::string chunk;
    std::uint64_t written = 0;
    while (written < size) {
        chunk.clear();
        while (chunk.size() < (1u << 20)) {
            const std::size_t len = 20 + rng() % 80;
            for (std::size_t i = 0; i < len; ++i)
                chunk.push_back(static_cast<char>('a' + rng() % 26));
            chunk += "\r\n";
        }
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - written));
        file.write(chunk.data(), n);
        written += n;
    }
    file.close();
}

} // namespace bench
