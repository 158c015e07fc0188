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
// Each user element holds this many question elements: the control questions asked of the user.
constexpr int kQuestionsPerUser = 3;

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
    // The text that save() writes.
    std::string text() const;
    // Loads the document from a text held in memory (a journal unsealed without a plain file).
    void loadText(std::string_view text);

    // `positions` lead from the root: {kUserList, slot}, {kUserList, slot, question},
    // {kRightsList, slot}.
    std::string attr(std::initializer_list<int> positions, std::string_view name) const;
    void setAttr(std::initializer_list<int> positions, std::string_view name,
                 std::string_view value);

    // The slots' attributes by what they mean, each at the position and under the name the
    // journal keeps it; the errors are those of attr() and setAttr(). `slot` is an element of the
    // user list (0-3, or kAdminSlot), `question` one of its question elements, `letter` a
    // working folder's index in kWorkingFolders.
    std::string login(int slot) const;
    void setLogin(int slot, std::string_view value);
    std::string password(int slot) const;
    void setPassword(int slot, std::string_view value);
    // The moment of registration, as the administration page shows it.
    std::string registered(int slot) const;
    void setRegistered(int slot, std::string_view value);
    // The moment a user's password expires.
    std::string passwordExpiry(int slot) const;
    void setPasswordExpiry(int slot, std::string_view value);
    // The administrator's: the next reminder to look at the journals, and the key's expiry.
    std::string reminderDate(int slot) const;
    void setReminderDate(int slot, std::string_view value);
    std::string keyExpiry(int slot) const;
    void setKeyExpiry(int slot, std::string_view value);
    // The number of the control question asked, and the user's answer to it.
    std::string questionNumber(int slot, int question) const;
    void setQuestionNumber(int slot, int question, std::string_view value);
    std::string answer(int slot, int question) const;
    void setAnswer(int slot, int question, std::string_view value);
    // A right: exactly "0" withholds the folder, any other text grants it.
    std::string right(int slot, int letter) const;
    void setRight(int slot, int letter, std::string_view value);

    // The text of the journal of a new service folder, in no particular layout: four empty user
    // slots, whose expiry "0" lies in the past, and the administrator with `adminPassword`.
    static std::string newFolderText(const std::string& adminPassword,
                                     const std::string& reminderDate, const std::string& keyExpiry);

    // The saved layout ends with this many lines and then the closing tag of the root; start-up
    // rebuilds an unsealed journal from them.
    static constexpr int kBodyLines = 30;
    static constexpr std::string_view kClosingTag = "</Journals>";

    bool isLoaded() const noexcept { return m_loaded; }
    const pugi::xml_document& document() const noexcept { return m_doc; }

private:
    pugi::xml_node element(std::initializer_list<int> positions) const;

    pugi::xml_document m_doc;
    bool m_loaded = false;
};

} // namespace varnel
