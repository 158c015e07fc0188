// SPDX-License-Identifier: GPL-3.0-or-later
// The registration journal from arbitrary text, as a hand-edited file may hold it. Loading
// either gives a document or the XML layer's error; reading by position and attribute either
// gives the text or the list or variant error; setting attributes and saving never fails on a
// writable folder, and the saved file loads back to the very same elements and attribute values.
// Saving twice gives the same bytes, and a saved journal of 31 lines comes back byte for byte
// through the start-up rebuild (its first 30 lines and a closing root tag).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "runtime/FileReplacement.h"
#include "runtime/TextFile.h"
#include "shell/Journal.h"

namespace {

fuzzing::ScratchFolder& scratch()
{
    static fuzzing::ScratchFolder folder;
    return folder;
}

// The attribute names the shell reads and writes.
const char* const kNames[] = {"login", "password", "date", "date_f", "date_j", "date_k", "Ask",
                              "Ans",   "A",        "B",    "C",      "D",      "E"};

std::vector<int> positions(FuzzedDataProvider& input)
{
    const int depth = input.ConsumeIntegralInRange(1, 3);
    std::vector<int> path;
    path.reserve(static_cast<std::size_t>(depth));
    for (int i = 0; i < depth; ++i)
        path.push_back(input.ConsumeIntegralInRange(-1, 5));
    return path;
}

// The journal's interface takes the chain of positions as an initializer list.
template <class F>
auto atPositions(const std::vector<int>& p, F&& f)
{
    switch (p.size()) {
    case 1:
        return f({p[0]});
    case 2:
        return f({p[0], p[1]});
    default:
        return f({p[0], p[1], p[2]});
    }
}

// Elements, their names and attributes, and nothing else: positions count elements only.
void sameElements(const pugi::xml_node& a, const pugi::xml_node& b)
{
    fuzzing::require(std::string(a.name()) == b.name(), "an element changed its name");
    auto attributeA = a.first_attribute();
    auto attributeB = b.first_attribute();
    for (; attributeA && attributeB;
         attributeA = attributeA.next_attribute(), attributeB = attributeB.next_attribute()) {
        fuzzing::require(std::string(attributeA.name()) == attributeB.name(),
                         "an attribute was renamed");
        fuzzing::require(std::string(attributeA.value()) == attributeB.value(),
                         "an attribute value changed through save and load");
    }
    fuzzing::require(!attributeA && !attributeB, "attributes were lost or added");
    auto childA = a.first_child();
    auto childB = b.first_child();
    for (;;) {
        while (childA && childA.type() != pugi::node_element)
            childA = childA.next_sibling();
        while (childB && childB.type() != pugi::node_element)
            childB = childB.next_sibling();
        if (!childA || !childB)
            break;
        sameElements(childA, childB);
        childA = childA.next_sibling();
        childB = childB.next_sibling();
    }
    fuzzing::require(!childA && !childB, "elements were lost or added");
}

std::vector<std::string> textLines(const std::filesystem::path& file)
{
    runtime::TextReader reader = runtime::TextReader::open(file);
    std::vector<std::string> lines;
    while (!reader.eof())
        lines.push_back(reader.readLine());
    reader.close();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString(8192);

    fuzzing::ScratchFolder& folder = scratch();
    folder.clear();
    const std::filesystem::path original = folder / "Journals.xml";
    const std::filesystem::path saved = folder / "saved.xml";
    fuzzing::writeFile(original, text);

    varnel::Journal journal;
    if (!fuzzing::documented([&] { journal.load(original); })) {
        fuzzing::require(!journal.isLoaded(), "a journal that failed to load counts as loaded");
        return 0;
    }

    // Reads and writes as the handlers make them, at positions that may not exist.
    const int steps = input.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < steps && input.remaining_bytes() > 0; ++i) {
        const std::vector<int> at = positions(input);
        const std::string name =
            kNames[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
        if (input.ConsumeBool()) {
            std::string value;
            fuzzing::documented([&] {
                value = atPositions(
                    at, [&](std::initializer_list<int> p) { return journal.attr(p, name); });
            });
        } else {
            std::string value = input.ConsumeRandomLengthString(64);
            // Texts of the window never hold a NUL; the XML layer could not either.
            std::erase(value, '\0');
            bool set = fuzzing::documented([&] {
                atPositions(at, [&](std::initializer_list<int> p) {
                    journal.setAttr(p, name, value);
                    return 0;
                });
            });
            if (set) {
                const std::string back = atPositions(
                    at, [&](std::initializer_list<int> p) { return journal.attr(p, name); });
                fuzzing::require(back == value, "an attribute reads back other than it was set");
            }
        }
    }

    if (!fuzzing::documented([&] { journal.save(saved); }))
        fuzzing::fail("saving into a writable folder failed");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        fuzzing::require(
            !runtime::FileReplacement::isWorkFileName(entry.path().filename().string()),
            "the save left its temporary file");
    varnel::Journal reloaded;
    if (!fuzzing::documented([&] { reloaded.load(saved); }))
        fuzzing::fail("a saved journal does not load back");
    sameElements(journal.document().document_element(), reloaded.document().document_element());

    const std::string bytes = fuzzing::readFile(saved);
    reloaded.save(saved);
    fuzzing::require(fuzzing::readFile(saved) == bytes,
                     "saving the reloaded journal gives other bytes");

    // The layout the start-up rebuild keeps: a 31-line journal is its own rebuild.
    const std::vector<std::string> lines = textLines(saved);
    if (lines.size() == 31 && lines.back() == "</Journals>") {
        std::string rebuilt;
        for (int i = 0; i < 30; ++i)
            rebuilt += lines[static_cast<std::size_t>(i)] + "\r\n";
        rebuilt += "</Journals>\r\n";
        fuzzing::require(rebuilt == bytes,
                         "a 31-line journal does not survive the start-up rebuild");
    }
    return 0;
}
