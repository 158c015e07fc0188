// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace varnel {

// Positions in the registration journal, counted from 0 among the child elements of the parent.
constexpr int kUserList = 0;   // root child 0: user elements 0-3, administrator 4
constexpr int kRightsList = 1; // root child 1: rights elements 0-3
constexpr int kAdminSlot = 4;
constexpr int kUserSlots = 4;

// The registration journal XMLDocument1: reached by element position only, attributes by name.
// Errors are runtime::XmlError with the exact texts: a missing position gives
// "List index out of bounds (<position>)", a missing attribute
// "Could not convert variant of type (Null) into type (String)".
class Journal {
public:
    // Loads the document; a parse failure throws XmlError with the parser's message.
    void load(const std::filesystem::path& path);
    // Writes the whole document in its 31-line layout (one tag per line, CR LF, no declaration,
    // UTF-8), through a temporary file renamed over the target.
    void save(const std::filesystem::path& path) const;

    // `positions` lead from the root: {kUserList, slot}, {kUserList, slot, question},
    // {kRightsList, slot}.
    std::string attr(std::initializer_list<int> positions, std::string_view name) const;
    void setAttr(std::initializer_list<int> positions, std::string_view name,
                 std::string_view value);

    bool isLoaded() const noexcept { return m_loaded; }
    const pugi::xml_document& document() const noexcept { return m_doc; }

private:
    pugi::xml_node element(std::initializer_list<int> positions) const;

    pugi::xml_document m_doc;
    bool m_loaded = false;
};

} // namespace varnel
