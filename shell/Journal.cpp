// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Journal.h"

#include <string>

#include "runtime/DurableFile.h"
#include "runtime/RuntimeError.h"

namespace varnel {

namespace {

// Collects the document's text with CR LF line ends. The library writes a line feed only at the
// end of a tag line: attribute values carry their line ends as character references.
class CrLfWriter final : public pugi::xml_writer {
public:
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
    default:
        throw runtime::XmlError(parseErrorText(path, result));
    }
    m_doc.reset(doc);
    m_loaded = true;
}

void Journal::save(const std::filesystem::path& path) const
{
    CrLfWriter writer;
    m_doc.save(writer, "\t", pugi::format_indent | pugi::format_no_declaration,
               pugi::encoding_utf8);
    runtime::replaceFile(path, writer.text());
}

pugi::xml_node Journal::element(std::initializer_list<int> positions) const
{
    pugi::xml_node node = m_doc.document_element();
    for (const int position : positions) {
        pugi::xml_node found;
        if (position >= 0 && node) {
            int index = 0;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element)
                    continue;
                if (index == position) {
                    found = child;
                    break;
                }
                ++index;
            }
        }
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
    if (!attribute)
        throw runtime::nullToString();
    return attribute.value();
}

void Journal::setAttr(std::initializer_list<int> positions, std::string_view name,
                      std::string_view value)
{
    pugi::xml_node node = element(positions);
    const std::string key(name);
    pugi::xml_attribute attribute = node.attribute(key.c_str());
    if (!attribute)
        attribute = node.append_attribute(key.c_str());
    attribute.set_value(std::string(value).c_str());
}

} // namespace varnel
