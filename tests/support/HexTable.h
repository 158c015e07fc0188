// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Reading the tab-separated known-answer files of tests/data.
namespace hex_table {

// Each pair of digits becomes one byte, so "4a6f" gives 0x4a and 0x6f, and an empty string gives
// an empty result.
inline std::string fromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd hex length: " + hex);
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned because a negative char would index before the table; 0xaf
    // gives 10 and 15, hence "af".
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// The rows of a file: lines starting with '#' and the header line are skipped; empty fields kept.
inline std::vector<std::vector<std::string>> readRows(const std::string& path)
{
    std::ifstream in(path);
    // Without this throw a missing file would look like a table with no rows.
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The header is the first line that is neither blank nor a comment, so comments may stand
        // above it.
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::string field;
        std::istringstream split(line);
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        // getline yields no field after a final tab, so "a\t" would give one field; this adds the
        // empty second one.
        if (!line.empty() && line.back() == '\t')
            fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

} // namespace hex_table
