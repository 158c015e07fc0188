// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/FileChoice.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/Filler.h"
#include "encryptor/Encryptor.h"
#include "encryptor/TextCheck.h"
#include "runtime/BinaryFile.h"
#include "runtime/RuntimeError.h"

namespace tessik {

namespace {

namespace fs = std::filesystem;

// Enough of a file's start to tell text from enciphered bytes.
constexpr std::size_t kSniffSize = 4096;

// The size of a regular file opened without following a link or waiting (a FIFO), and its first
// bytes; nothing when it is no such file or cannot be read.
std::optional<std::uint64_t> regularFile(const fs::path& file, std::string* start)
{
    runtime::RegularFile opened = runtime::openRegularNoFollow(file);
    if (!opened.file)
        return std::nullopt;
    try {
        if (start) {
            start->resize(kSniffSize);
            start->resize(opened.file->read(start->data(), start->size()));
        }
        return opened.file->size();
    } catch (const runtime::RuntimeError&) {
        return std::nullopt;
    }
}

// Whether a file's first bytes read as the start of a text, as the encryptor reads a text.
bool readsAsText(const std::string& bytes)
{
    TextCheck check;
    check.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return check.readsAsText(false);
}

// Looks at the name itself and not through a link, so a link whose target is gone still counts as
// taken.
bool taken(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

constexpr const char* kSealedExtension = ".enc";

} // namespace

Command commandForFile(const fs::path& file)
{
    // A signature is no sealed file, though it is one block that reads as no text.
    if (file.filename() == kSignatureFileName || file.extension() == kOwnSignatureEnding)
        return Command::Encode;
    std::string start;
    const auto size = regularFile(file, &start);
    if (!size || *size == 0 || *size % cipher::kBlockSize != 0)
        return Command::Encode;
    const auto isSignature = [](const fs::path& signature) {
        const auto signatureSize = regularFile(signature, nullptr);
        return signatureSize && *signatureSize == cipher::kBlockSize;
    };
    const std::vector<fs::path> signatures = signaturesBeside(file).inOrder();
    if (std::none_of(signatures.begin(), signatures.end(), isSignature))
        return Command::Encode;
    return readsAsText(start) ? Command::Encode : Command::Decode;
}

fs::path suggestedOutput(const fs::path& input, Command command)
{
    const fs::path name = input.filename();
    if (command == Command::Encode)
        return input.parent_path() / (name.string() + kSealedExtension);
    // Only the last extension goes: "notes.txt.enc" gives "notes.txt". The comparison is exact, so
    // "notes.ENC" keeps its name and gets a number.
    fs::path plain = name.extension() == kSealedExtension ? name.stem() : name;
    const fs::path folder = input.parent_path();
    // When nothing was stripped, `plain` is the input's own name and must not be suggested.
    if (plain != name && !taken(folder / plain))
        return folder / plain;
    // A free name beside the others: "notes (1).txt", "notes (2).txt", ...
    const std::string stem = plain.stem().string();
    // The number goes before the last extension only: "a.tar.gz" becomes "a.tar (1).gz".
    const std::string extension = plain.extension().string();
    for (int n = 1;; ++n) {
        std::string free = stem;
        free += " (" + std::to_string(n) + ")";
        free += extension;
        fs::path candidate = folder / free;
        if (!taken(candidate))
            return candidate;
    }
}

void FileChoice::preselect(fs::path file, Command command)
{
    m_preselected = std::move(file);
    m_preselectedCommand = command;
}

// A file meant for the other command is left in place and waits until that command runs or another
// preselect replaces it.
std::optional<fs::path> FileChoice::takePreselected()
{
    if (!m_preselected || m_preselectedCommand != m_command)
        return std::nullopt;
    std::optional<fs::path> file = std::move(m_preselected);
    // Moving from an optional leaves it holding a moved-from path, so this reset is what makes the
    // file available only once.
    m_preselected.reset();
    return file;
}

// begin() does not clear the input, so chosenInput() has to come first, or the suggestion is made
// from the input of an earlier command.
fs::path FileChoice::suggestion() const
{
    return m_input ? suggestedOutput(*m_input, m_command) : fs::path();
}

} // namespace tessik
