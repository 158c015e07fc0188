// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Journal.h"

#include <string>

#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "shell/Rules.h"

namespace varnel {

namespace {

// The journal's element and attribute names.
constexpr const char* kRoot = "Journals";
// Element names serve only to build a new journal, since lookups go by position; the root's name
// must also agree with kClosingTag.
constexpr const char* kUsers = "Users";
constexpr const char* kUser = "User";
constexpr const char* kAdmin = "Admin";
constexpr const char* kQuestion = "Question";
constexpr const char* kRights = "Rights";
constexpr const char* kRight = "Right";
// Attributes are looked up by these names, so changing one makes attr() throw on journals already
// saved.
constexpr const char* kLogin = "login";
constexpr const char* kPassword = "password";
constexpr const char* kDate = "date";
constexpr const char* kDateF = "date_f";
constexpr const char* kDateJ = "date_j";
constexpr const char* kDateK = "date_k";
constexpr const char* kAsk = "Ask";
constexpr const char* kAns = "Ans";

// Collects the document's text with CR LF line ends. The library writes a line feed only at the
// end of a tag line: attribute values carry their line ends as character references.
class CrLfWriter final : public pugi::xml_writer {
public:
    // The library may hand over the text in several pieces; each byte is treated on its own, so it
    // does not matter where a piece ends. The four bytes "<a>" and LF come out as five.
    void write(const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\n')
                m_text += '\r';
            m_text += bytes[i];
        }
    }
    const std::string& text() const noexcept { return m_text; }

private:
    std::string m_text;
};

std::string parseErrorText(const std::filesystem::path& path, const pugi::xml_parse_result& result)
{
    return "The journal " + path.string() + " does not load: " + result.description() +
           " (at byte " + std::to_string(result.offset) + ")";
}

} // namespace

// Parses into a local document first, so any failure leaves the loaded journal and m_loaded as
// they were.
void Journal::load(const std::filesystem::path& path)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_utf8);
    switch (result.status) {
    case pugi::status_ok:
        break;
    case pugi::status_file_not_found:
        throw runtime::fileNotFound();
    case pugi::status_io_error:
        throw runtime::InOutError(100, "I/O error 100");
    // Malformed text ends here, and so does an empty file, which has no root element.
    default:
        throw runtime::XmlError(parseErrorText(path, result));
    }
    // reset() copies the whole tree, so the local document may go; node handles taken from the
    // former tree are no longer valid.
    m_doc.reset(doc);
    m_loaded = true;
}

void Journal::save(const std::filesystem::path& path) const
{
    runtime::replaceFile(path, text());
}

std::string Journal::text() const
{
    CrLfWriter writer;
    // These flags fix the line count that kBodyLines relies on. A new journal gives 1 line for the
    // root, 1 for Users, 4 x 5 for the users with their questions, 1 for Admin, 1 closing Users, 1
    // opening Rights, 4 rights and 1 closing Rights: 30, and then the root's closing tag.
    m_doc.save(writer, "\t", pugi::format_indent | pugi::format_no_declaration,
               pugi::encoding_utf8);
    return writer.text();
}

// Like load(), replaces the journal only after a successful parse. The parser works on its own
// copy, so `text` need not outlive the call.
void Journal::loadText(std::string_view text)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (result.status != pugi::status_ok)
        throw runtime::XmlError(std::string("The journal does not load: ") + result.description() +
                                " (at byte " + std::to_string(result.offset) + ")");
    m_doc.reset(doc);
    m_loaded = true;
}

// Goes down one level for each position, starting at the root: {0, 4} takes the root's first child
// element, then that one's fifth, the administrator. An empty list gives the root itself.
pugi::xml_node Journal::element(std::initializer_list<int> positions) const
{
    pugi::xml_node node = m_doc.document_element();
    for (const int position : positions) {
        pugi::xml_node found;
        if (position >= 0 && node) {
            int index = 0;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                // Text between tags is a node too; counting it would shift the positions.
                if (child.type() != pugi::node_element)
                    continue;
                if (index == position) {
                    found = child;
                    break;
                }
                ++index;
            }
        }
        // The error names the position that failed, not its depth: {0, 7} reports 7. Negative
        // positions and a document without a root end here as well.
        if (!found)
            throw runtime::listIndexOutOfBounds(position);
        node = found;
    }
    return node;
}

std::string Journal::attr(std::initializer_list<int> positions, std::string_view name) const
{
    const pugi::xml_node node = element(positions);
    const pugi::xml_attribute attribute = node.attribute(std::string(name).c_str());
    // Only an absent attribute is an error; one that is present but empty returns "".
    if (!attribute)
        throw runtime::nullToString();
    return attribute.value();
}

// The element must exist, but a missing attribute is added after the others, so writing never
// raises the missing-attribute error of attr().
void Journal::setAttr(std::initializer_list<int> positions, std::string_view name,
                      std::string_view value)
{
    pugi::xml_node node = element(positions);
    // The library needs a terminating zero, which a string_view does not promise.
    const std::string key(name);
    pugi::xml_attribute attribute = node.attribute(key.c_str());
    if (!attribute)
        attribute = node.append_attribute(key.c_str());
    attribute.set_value(std::string(value).c_str());
}

std::string Journal::login(int slot) const
{
    return attr({kUserList, slot}, kLogin);
}

void Journal::setLogin(int slot, std::string_view value)
{
    setAttr({kUserList, slot}, kLogin, value);
}

std::string Journal::password(int slot) const
{
    return attr({kUserList, slot}, kPassword);
}

void Journal::setPassword(int slot, std::string_view value)
{
    setAttr({kUserList, slot}, kPassword, value);
}

std::string Journal::registered(int slot) const
{
    return attr({kUserList, slot}, kDate);
}

void Journal::setRegistered(int slot, std::string_view value)
{
    setAttr({kUserList, slot}, kDate, value);
}

std::string Journal::passwordExpiry(int slot) const
{
    return attr({kUserList, slot}, kDateF);
}

void Journal::setPasswordExpiry(int slot, std::string_view value)
{
    setAttr({kUserList, slot}, kDateF, value);
}

// A new journal has date_j and date_k on the administrator only, so there this throws for slots 0
// to 3.
std::string Journal::reminderDate(int slot) const
{
    return attr({kUserList, slot}, kDateJ);
}

void Journal::setReminderDate(int slot, std::string_view value)
{
    setAttr({kUserList, slot}, kDateJ, value);
}

std::string Journal::keyExpiry(int slot) const
{
    return attr({kUserList, slot}, kDateK);
}

void Journal::setKeyExpiry(int slot, std::string_view value)
{
    setAttr({kUserList, slot}, kDateK, value);
}

// In a new journal `question` runs from 0 to 2, and the administrator has no question elements, so
// kAdminSlot throws the index error.
std::string Journal::questionNumber(int slot, int question) const
{
    return attr({kUserList, slot, question}, kAsk);
}

void Journal::setQuestionNumber(int slot, int question, std::string_view value)
{
    setAttr({kUserList, slot, question}, kAsk, value);
}

std::string Journal::answer(int slot, int question) const
{
    return attr({kUserList, slot, question}, kAns);
}

void Journal::setAnswer(int slot, int question, std::string_view value)
{
    setAttr({kUserList, slot, question}, kAns, value);
}

std::string Journal::right(int slot, int letter) const
{
    // at() checks `letter` before the journal is touched; a negative one becomes a huge index and
    // is refused too. In a new journal the rights list has no fifth element, so kAdminSlot throws.
    return attr({kRightsList, slot}, kWorkingFolders.at(static_cast<std::size_t>(letter)));
}

void Journal::setRight(int slot, int letter, std::string_view value)
{
    setAttr({kRightsList, slot}, kWorkingFolders.at(static_cast<std::size_t>(letter)), value);
}

std::string Journal::newFolderText(const std::string& adminPassword,
                                   const std::string& reminderDate, const std::string& keyExpiry)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRoot);
    pugi::xml_node users = root.append_child(kUsers);
    for (int slot = 0; slot < kUserSlots; ++slot) {
        pugi::xml_node user = users.append_child(kUser);
        user.append_attribute(kLogin) = "";
        user.append_attribute(kPassword) = "";
        user.append_attribute(kDate) = "0";
        user.append_attribute(kDateF) = "0";
        for (int q = 0; q < kQuestionsPerUser; ++q) {
            pugi::xml_node question = user.append_child(kQuestion);
            question.append_attribute(kAsk) = "1";
            question.append_attribute(kAns) = "";
        }
    }
    // Must follow the four users: its place as fifth child is what makes kAdminSlot 4 find it.
    pugi::xml_node admin = users.append_child(kAdmin);
    admin.append_attribute(kLogin) = std::string(kAdminLogin).c_str();
    admin.append_attribute(kPassword) = adminPassword.c_str();
    admin.append_attribute(kDateJ) = reminderDate.c_str();
    admin.append_attribute(kDateK) = keyExpiry.c_str();
    // Appended after Users, so that it stands at position kRightsList.
    pugi::xml_node rights = root.append_child(kRights);
    for (int slot = 0; slot < kUserSlots; ++slot) {
        pugi::xml_node right = rights.append_child(kRight);
        for (const char* letter : kWorkingFolders)
            right.append_attribute(letter) = "0";
    }
    struct StringWriter final : pugi::xml_writer {
        void write(const void* data, size_t size) override
        {
            text.append(static_cast<const char*>(data), size);
        }
        std::string text;
    } writer;
    // Raw output has no line breaks or indentation; the 31-line layout comes only from loading
    // this text and saving it.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.text;
}

} // namespace varnel
