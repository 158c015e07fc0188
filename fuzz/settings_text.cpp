// SPDX-License-Identifier: GPL-3.0-or-later
// The texts written into a person's files and boxes from other texts: the settings file with
// one entry set, and an error box with the meaning of its first line. Setting the entry keeps
// every line that is not an entry of that name, leaves the entry once and is what the reader
// then takes (setting it again changes nothing), and changes no other entry; the meaning goes in
// as the second line alone and does not depend on a quoted text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "runtime/ErrorMeanings.h"
#include "runtime/SettingsFile.h"

namespace {

// The lines of a text without their line ends (LF, CR LF, CRs before an LF): a last line may
// gain one.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> all;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        while (line.ends_with('\r'))
            line.remove_suffix(1);
        all.push_back(line);
        if (end == std::string_view::npos)
            return all;
        start = end + 1;
    }
}

void checkIniEntry(const std::string& text, const std::string& value)
{
    const std::string once = runtime::withIniEntry(text, "DefaultKey", value);
    const std::string twice = runtime::withIniEntry(once, "DefaultKey", value);
    fuzzing::require(once == twice, "setting the entry again changed the file");
    fuzzing::require(once.find("DefaultKey=" + runtime::iniQuoted(value)) != std::string::npos,
                     "the entry is not in the file");
    const runtime::Settings before = runtime::Settings::parse(text);
    const runtime::Settings after = runtime::Settings::parse(once);
    fuzzing::require(after.value("DefaultKey") == value, "the reader does not take the entry set");
    for (const char* other : {"Other", "Folder", "SecretAngle", "defaultkey"})
        fuzzing::require(after.value(other) == before.value(other), "another entry changed");
    // Nothing is lost: every line that does not hold the name is there, in its order (a byte
    // order mark stays first, before a section that may be put in front).
    const auto withoutMark = [](std::string_view all) {
        return all.starts_with("\xEF\xBB\xBF") ? all.substr(3) : all;
    };
    const std::vector<std::string_view> kept = lines(withoutMark(once));
    std::size_t matched = 0;
    for (const std::string_view line : lines(withoutMark(text))) {
        if (line.find("DefaultKey") != std::string_view::npos)
            continue;
        while (matched < kept.size() && kept[matched] != line)
            ++matched;
        fuzzing::require(matched < kept.size(), "a line of the file was lost");
        ++matched;
    }
}

void checkMeaning(const std::string& box)
{
    const std::string shown = runtime::withErrorMeaning(box);
    const std::string_view first = std::string_view(box).substr(0, box.find('\n'));
    const std::string meaning = runtime::errorMeaning(first);
    if (meaning.empty()) {
        fuzzing::require(shown == box, "a text with no meaning was changed");
        return;
    }
    fuzzing::require(meaning.find('\n') == std::string::npos, "a meaning of more than one line");
    std::string expected(first);
    expected += "\n" + meaning;
    if (first.size() < box.size())
        expected += box.substr(first.size());
    fuzzing::require(shown == expected, "the meaning is not the second line alone");
    // The meaning of a quoted text does not depend on what was quoted: a typed key or password.
    const std::size_t quote = first.rfind("' is not a valid ");
    if (first.starts_with('\'') && quote != std::string_view::npos && quote > 0) {
        const std::string other = "'x" + std::string(first.substr(quote));
        fuzzing::require(runtime::errorMeaning(other) == meaning,
                         "the meaning depends on the quoted text");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // A value as the key dialog writes it (digits and a sign), or any text.
    std::string value = input.ConsumeBool() ? std::to_string(input.ConsumeIntegral<std::int64_t>())
                                            : input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();
    checkIniEntry(text, value);
    checkMeaning(text);
    return 0;
}
