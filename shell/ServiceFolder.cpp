// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ServiceFolder.h"

#include "cipher/Filler.h"
#include "cipher/TextMode.h"
#include "runtime/Convert.h"
#include "runtime/DurableFile.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
#include "runtime/ScratchFile.h"
#include "runtime/ShellQuote.h"
#include "runtime/TextFile.h"
#include "runtime/Wipe.h"
#include "shell/Journal.h"

namespace varnel {

namespace fs = std::filesystem;

// Shared handling of the sealed service files: what stands in the folder, sealing and signing
// under one key, putting a changed file in place, and turning unsealed text into lines. A change
// goes through putInPlaceSigned, which keeps a stored and a pending signature that signatureStands
// later compares with a fresh one. Unsealed text passes through serviceTextLines, from which
// rebuiltJournal cuts and closes the journal. Where a ServiceFile is joined to a folder, only its
// file name is used, because the folder passed in is already the service folder.
ServiceFolderEntry serviceFolderEntry(const fs::path& dir)
{
    std::error_code ec;
    const fs::file_status sh = fs::symlink_status(dir / files::Sh, ec);
    if (fs::is_directory(sh))
        return ServiceFolderEntry::Folder;
    // A regular file or FIFO under the name also counts as Missing, and so does a status that
    // could not be read.
    return fs::is_symlink(sh) ? ServiceFolderEntry::Link : ServiceFolderEntry::Missing;
}

bool leftInWorkingForm(const fs::path& folder, const ServiceFile& file)
{
    std::error_code ec;
    // With both forms present the answer is false, so the sealed one counts. The error code keeps
    // exists from throwing; a name that cannot be queried counts as absent.
    return !fs::exists(folder / file.sealed.filename(), ec) &&
           fs::exists(folder / file.plain.filename(), ec);
}

bool plainEntryBlocked(const fs::path& folder, const ServiceFile& file)
{
    std::error_code ec;
    // symlink_status does not follow a link, so even a link to a regular file is reported as
    // blocking.
    const fs::file_status status = fs::symlink_status(folder / file.plain.filename(), ec);
    return fs::exists(status) && !fs::is_regular_file(status);
}

std::string notPreparedText(const std::string& folder)
{
    return "Папка " + folder + " не подготовлена для работы оболочки: в ней нет служебной папки " +
           "Sh. " + "Подготовьте её командой: varnel-init " + runtime::shellQuoted(folder);
}

std::string signatureBytes(const cipher::Block& signature)
{
    return {signature.begin(), signature.end()};
}

ServiceCipher::ServiceCipher(std::int64_t key) noexcept : m_key(key)
{
    // Wipes the parameter, which is this constructor's own copy; the caller's variable is still
    // the caller's to wipe.
    runtime::secureWipe(&key, sizeof key);
}

ServiceCipher::~ServiceCipher()
{
    runtime::secureWipe(&m_key, sizeof m_key);
}

cipher::Sealing ServiceCipher::seal(const fs::path& plain, const fs::path& sealed,
                                    const fs::path& signature) const
{
    return cipher::seal(m_key, kShellChain, plain, sealed, signature);
}

cipher::Sealing ServiceCipher::seal(const fs::path& plain, const fs::path& sealed) const
{
    const runtime::ScratchFile signature(sealed.parent_path());
    return seal(plain, sealed, signature.path());
}

cipher::Sealing ServiceCipher::sealingOf(const fs::path& plain) const
{
    const runtime::ScratchFile sealed(plain.parent_path());
    return seal(plain, sealed.path());
}

void ServiceCipher::unseal(const fs::path& sealed, const fs::path& plain, int padCount) const
{
    cipher::unsealTrimmed(m_key, padCount, sealed, plain);
}

cipher::SealedBytes ServiceCipher::seal(std::string_view plain) const
{
    return cipher::sealBytes(m_key, kShellChain, plain);
}

cipher::UnsealedBytes ServiceCipher::unseal(std::string_view sealed) const
{
    return cipher::unsealBytes(m_key, kShellChain, sealed);
}

std::string ServiceCipher::signatureOf(std::string_view plain) const
{
    cipher::SealedBytes sealed = seal(plain);
    return signatureBytes(sealed.sealing.signature);
}

std::optional<std::string> storedSignature(const fs::path& path)
{
    runtime::WholeFile whole = runtime::readWholeRegular(path, cipher::kBlockSize);
    // The read limit bounds what is loaded, and the size test refuses a shorter file: 5 bytes, or
    // none, give no signature.
    if (whole.outcome != runtime::WholeFile::Outcome::Read ||
        whole.bytes.size() != cipher::kBlockSize)
        return std::nullopt;
    return std::move(whole.bytes);
}

bool signatureStands(const fs::path& folder, const ServiceFile& file, std::string_view fresh)
{
    // Killed before the new file went in, the old file still matches the stored signature; killed
    // just after, the new file matches only the pending one. Testing the stored one alone would
    // report a change in the second case.
    for (const fs::path* name : {&file.signature, &file.pending}) {
        const std::optional<std::string> stored = storedSignature(folder / name->filename());
        if (stored && *stored == fresh)
            return true;
    }
    return false;
}

void putInPlaceSigned(const fs::path& folder, const ServiceFile& file,
                      runtime::FileReplacement& work, std::string_view signature)
{
    const fs::path pending = folder / file.pending.filename();
    // The service folder is the caller's own, and its lock held: whatever stands under the
    // pending signature's name is replaced, never written through.
    runtime::replaceFile(pending, signature, {.replaceAnyEntry = true});
    {
        // A new file that did not go in place leaves the old one with its stored signature: the
        // pending one stands for nothing, and goes.
        const runtime::OnFailure dropPending([&] { runtime::removeQuietly(pending); });
        work.commit();
    }
    // Stands outside the guard: once the new file is in place, a failing rename must leave the
    // pending signature, since it is the one that matches that file.
    runtime::renameOver(pending, folder / file.signature.filename());
}

void putInPlaceSigned(const fs::path& folder, const ServiceFile& file, const fs::path& target,
                      std::string_view bytes, std::string_view signature,
                      const runtime::FileReplacement::Options& options)
{
    runtime::FileReplacement work(target, options);
    runtime::BinaryFile out = work.open();
    out.writeAll(bytes.data(), bytes.size());
    // The new file is complete and closed before any signature is touched, so a failed write
    // leaves both signatures as they were.
    out.close();
    putInPlaceSigned(folder, file, work, signature);
}

bool isFillerLine(std::string_view lastLine)
{
    return !lastLine.empty() && lastLine.size() < cipher::kBlockSize &&
           lastLine.find_first_not_of(static_cast<char>(cipher::kFiller)) == std::string::npos;
}

std::vector<std::string> serviceTextLines(std::string_view plain)
{
    // The text mode's lines, and whether the last of them is open (has no line end).
    struct Lines {
        std::vector<std::string> lines;
        bool lastOpen = false;
        void begin()
        {
            lines.emplace_back();
            lastOpen = true;
        }
        void bytes(const std::uint8_t* data, std::size_t n)
        {
            // Needs an earlier begin, since back() on an empty vector is undefined.
            lines.back().append(reinterpret_cast<const char*>(data), n);
        }
        bool end()
        {
            lastOpen = false;
            return true;
        }
    } sink;
    runtime::TextModeScanner scanner;
    scanner.scan(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), sink);
    // Only an open last line can be filler; the same bytes followed by a line end are text and
    // stay. lastOpen also guarantees that back() exists.
    if (sink.lastOpen && isFillerLine(sink.lines.back())) {
        runtime::secureWipe(sink.lines.back());
        sink.lines.pop_back();
    }
    // A member of a local is not moved implicitly; a plain return would copy the lines and leave a
    // second set of plain text.
    return std::move(sink.lines);
}

std::string rebuiltJournal(const std::function<std::string()>& nextLine)
{
    std::string text;
    // Runs the full count even when the text is shorter, so each missing line becomes an empty one
    // and the closing tag keeps its line number.
    for (int i = 0; i < Journal::kBodyLines; ++i) {
        std::string line = nextLine();
        text += line;
        text += "\r\n";
        runtime::secureWipe(line);
    }
    text += Journal::kClosingTag;
    text += "\r\n";
    return text;
}

std::string rebuiltJournal(std::string_view plain)
{
    std::vector<std::string> lines = serviceTextLines(plain);
    std::size_t next = 0;
    std::string text =
        rebuiltJournal([&] { return next < lines.size() ? lines[next++] : std::string(); });
    // The lambda handed out copies, which the other overload wiped; these are the originals.
    for (std::string& line : lines)
        runtime::secureWipe(line);
    return text;
}

StoredKey readStoredKey(const fs::path& keyFile)
{
    runtime::WholeFile whole = runtime::readWholeRegular(keyFile, kLargestServiceFile);
    StoredKey stored{whole.outcome, whole.error, std::nullopt};
    if (whole.outcome != runtime::WholeFile::Outcome::Read)
        return stored;
    const runtime::WipeOnExit wipeBytes(whole.bytes);
    // The first line alone: up to the first LF, read in the text mode.
    const std::string_view bytes = whole.bytes;
    // Without an LF, find gives npos and substr takes the whole file as the first line.
    std::vector<std::string> lines = runtime::textLines(bytes.substr(0, bytes.find('\n')));
    if (!lines.empty() && lines.front().size() <= kKeyLineLimit) {
        try {
            // Text that is no number leaves key unset while outcome stays Read, which lets a
            // caller tell a bad key from an unreadable file.
            stored.key = runtime::strToInt64(lines.front());
        } catch (const runtime::ConvertError&) {
        }
    }
    for (std::string& line : lines)
        runtime::secureWipe(line);
    return stored;
}

std::string keyFileText(std::string_view digits)
{
    std::string text;
    // Reserving the final size, 22 for 20 digits, avoids a reallocation that would leave key
    // digits in a freed buffer.
    text.reserve(digits.size() + 2);
    text += digits;
    text += "\r\n";
    return text;
}

} // namespace varnel
