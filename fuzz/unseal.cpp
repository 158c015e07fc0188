// SPDX-License-Identifier: GPL-3.0-or-later
// Unsealing and the trim on arbitrary bytes, under an arbitrary key and PadCount. Whatever the
// sealed file holds (cut short, from another key, not a sealed file at all), unsealing deciphers
// every whole block, passes a final partial block on as it stands and trims the text; the result
// is checked against a plain model: block by block deciphering with DesBlock and the trim written
// over the run time's text reader. No file but the two named ones may be left in the folder.
//
// Input: one byte of mode, four bytes of PadCount, eight of the key, then the file's bytes. The
// mode chooses the trim alone or the whole unsealing, and may put a prefix of 16 KiB less a few
// bytes in front, so that the interesting bytes straddle the boundary between two chunks.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "cipher/Des.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/TextFile.h"

namespace {

constexpr std::size_t kChunk = 16384;

fuzzing::ScratchFolder& scratch()
{
    static fuzzing::ScratchFolder folder;
    return folder;
}

// The trim as the text mode defines it: read every line, keep the last, write the others with
// CR LF and the last one without a line end, cut by PadCount when it is long enough.
std::string modelTrim(const std::filesystem::path& file, int padCount)
{
    runtime::TextReader reader = runtime::TextReader::open(file);
    std::vector<std::string> lines;
    while (!reader.eof())
        lines.push_back(reader.readLine());
    reader.close();
    if (lines.empty())
        return {};
    std::string last = lines.back();
    if (padCount >= 1 && static_cast<std::size_t>(padCount) <= last.size())
        last.resize(last.size() - static_cast<std::size_t>(padCount));
    std::string text;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        text += lines[i] + "\r\n";
    return text + last;
}

std::string desEach(const std::string& bytes, std::int64_t key, bool encipher)
{
    const cipher::Block keyBytes = cipher::keyBytes(key);
    std::string out = bytes;
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8)
        cipher::DesBlock(reinterpret_cast<const std::uint8_t*>(bytes.data() + i),
                         reinterpret_cast<std::uint8_t*>(out.data() + i), keyBytes.data(),
                         encipher);
    return out;
}

// Plain text that fills the chunk before the fuzzed bytes: one long line, or short lines.
std::string prefixText(std::size_t length, bool shortLines)
{
    std::string text(length, 'a');
    if (shortLines)
        for (std::size_t i = 7; i < length; i += 8)
            text[i] = '\n';
    return text;
}

void onlyTheseFiles(std::size_t expected)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch().path()))
        ++count;
    fuzzing::require(count == expected, "a temporary file was left beside the plain file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto mode = input.ConsumeIntegral<std::uint8_t>();
    std::int32_t padCount = input.ConsumeIntegral<std::int32_t>();
    // Mostly the counts a sealing can leave (0 to 7), sometimes anything at all.
    if ((mode & 0x80) == 0)
        padCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(padCount) % 9) - 1;
    std::int64_t key = input.ConsumeIntegral<std::int64_t>();
    const std::string body = input.ConsumeRemainingBytesAsString();

    const bool unsealing = (mode & 1) != 0;
    const bool straddle = (mode & 2) != 0;
    const bool shortLines = (mode & 4) != 0;
    const std::size_t shift = (mode >> 3) & 0x0F;

    std::string prefix;
    if (straddle) {
        // Whole blocks, so that the prefix enciphers to itself block by block.
        prefix = prefixText((kChunk - 8 * shift) & ~std::size_t{7}, shortLines);
    }

    fuzzing::ScratchFolder& folder = scratch();
    folder.clear();
    const std::filesystem::path sealedPath = folder / "sealed";
    const std::filesystem::path plainPath = folder / "plain.txt";

    if (unsealing) {
        const std::string sealed = desEach(prefix, key, true) + body;
        fuzzing::writeFile(sealedPath, sealed);
        const std::string deciphered = desEach(sealed, key, false);
        fuzzing::writeFile(plainPath, deciphered);
        const std::string expected = modelTrim(plainPath, padCount);
        std::filesystem::remove(plainPath);

        if (!fuzzing::documented(
                [&] { cipher::unsealTrimmed(key, padCount, sealedPath, plainPath); }))
            fuzzing::fail("unsealing an existing file failed");
        fuzzing::require(fuzzing::readFile(plainPath) == expected,
                         "unsealed text differs from the model");
        fuzzing::require(fuzzing::readFile(sealedPath) == sealed, "the sealed file was changed");
        onlyTheseFiles(2);
    } else {
        const std::string text = prefix + body;
        fuzzing::writeFile(plainPath, text);
        const std::string expected = modelTrim(plainPath, padCount);
        if (!fuzzing::documented([&] { cipher::trimTextFile(plainPath, padCount); }))
            fuzzing::fail("the trim of an existing file failed");
        fuzzing::require(fuzzing::readFile(plainPath) == expected,
                         "trimmed text differs from the model");
        onlyTheseFiles(1);
    }
    key = 0;
    return 0;
}
