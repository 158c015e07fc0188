// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/FileChoice.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cipher/Filler.h"
#include "encryptor/Encryptor.h"
#include "runtime/ScopeGuard.h"

namespace tessik {

namespace {

namespace fs = std::filesystem;

// Enough of a file's start to tell text from enciphered bytes.
constexpr std::size_t kSniffSize = 4096;

// The size of a regular file opened without following a link or waiting (a FIFO), and its first
// bytes; nothing when it is no such file.
std::optional<std::uint64_t> regularFile(const fs::path& file, std::string* start)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const runtime::OnExit closeIt([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (start) {
        start->resize(kSniffSize);
        ssize_t got = -1;
        do
            got = ::read(fd, start->data(), start->size());
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return std::nullopt;
        start->resize(static_cast<std::size_t>(got));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// UTF-8 text: no control byte but tab and the line ends, every sequence well formed. A sequence
// cut off by the end of the sample counts as well formed.
bool readsAsText(const std::string& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            if (c == 0x7F)
                return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4;
        else
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size())
                return true;
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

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
    const auto own = ownSignatureFor(file);
    if (!(own && isSignature(*own)) && !isSignature(file.parent_path() / kSignatureFileName))
        return Command::Encode;
    return readsAsText(start) ? Command::Encode : Command::Decode;
}

fs::path suggestedOutput(const fs::path& input, Command command)
{
    const fs::path name = input.filename();
    if (command == Command::Encode)
        return input.parent_path() / (name.string() + kSealedExtension);
    fs::path plain = name.extension() == kSealedExtension ? name.stem() : name;
    const fs::path folder = input.parent_path();
    if (plain != name && !taken(folder / plain))
        return folder / plain;
    // A free name beside the others: "notes (1).txt", "notes (2).txt", ...
    const std::string stem = plain.stem().string();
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

std::optional<fs::path> FileChoice::takePreselected()
{
    if (!m_preselected || m_preselectedCommand != m_command)
        return std::nullopt;
    std::optional<fs::path> file = std::move(m_preselected);
    m_preselected.reset();
    return file;
}

fs::path FileChoice::suggestion() const
{
    return m_input ? suggestedOutput(*m_input, m_command) : fs::path();
}

} // namespace tessik
