// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ServiceFiles.h"
#include "cipher/SealedFile.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"

namespace varnel {

// The service folder's at-rest form and the rules that every entry point follows alike: start-up
// and shutdown, the shell's saves, provisioning, and the administrator's commands on a folder at
// rest (SealedFolder). Paths are those of the folder as the caller holds it (ServiceFiles.h gives
// the names). A change of the journal's layout touches Journal.h and this module alone.

// What stands under a working folder's service folder name. A link is refused by every entry
// point: a run works on the folder that it locks, and a link would let that folder be another
// than the one the link shows next time.
enum class ServiceFolderEntry { Folder, Link, Missing };
ServiceFolderEntry serviceFolderEntry(const std::filesystem::path& dir);

// Whether `file` is in the working form that a run without its shutdown left in `folder`, the
// service folder: its sealed form gone and its plain form there, the latest there is, which the
// next start-up takes over.
bool leftInWorkingForm(const std::filesystem::path& folder, const ServiceFile& file);

// Whether something other than a regular file stands in `folder` where `file`'s plain form goes
// (a link, a FIFO, a folder): start-up neither writes through it nor takes it over.
bool plainEntryBlocked(const std::filesystem::path& folder, const ServiceFile& file);

// The line that says a working folder has no service folder, and how to prepare it, in the same
// words for the shell and varnel-init's commands; `folder` as the person knows it.
std::string notPreparedText(const std::string& folder);

// A signature as the 8 bytes of its file.
std::string signatureBytes(const cipher::Block& signature);

// The administrator key at work with the shell's chaining value (kShellChain): the one way a
// service file is sealed, unsealed and signed, as a file or as bytes in memory. Holds a copy of
// the key, wiped when it goes.
class ServiceCipher {
public:
    explicit ServiceCipher(std::int64_t key) noexcept;
    ~ServiceCipher();
    ServiceCipher(const ServiceCipher&) = delete;
    ServiceCipher& operator=(const ServiceCipher&) = delete;

    // Seals the file `plain` into `sealed` and writes its signature to `signature`.
    cipher::Sealing seal(const std::filesystem::path& plain, const std::filesystem::path& sealed,
                         const std::filesystem::path& signature) const;
    // The same, the signature only given back: its file is a scratch file beside `sealed`.
    cipher::Sealing seal(const std::filesystem::path& plain,
                         const std::filesystem::path& sealed) const;
    // What sealing the file `plain` gives; the sealed form made on the way is a scratch file.
    cipher::Sealing sealingOf(const std::filesystem::path& plain) const;
    // Unseals `sealed` into `plain`, trimmed as the shell's text by `padCount`.
    void unseal(const std::filesystem::path& sealed, const std::filesystem::path& plain,
                int padCount) const;

    // Sealing and unsealing bytes in memory; the caller wipes the plain bytes it gets.
    cipher::SealedBytes seal(std::string_view plain) const;
    cipher::UnsealedBytes unseal(std::string_view sealed) const;
    // The signature that sealing the text `plain` would write, as the bytes of its file.
    std::string signatureOf(std::string_view plain) const;

private:
    std::int64_t m_key;
};

// A stored signature: the 8 bytes of a regular file of exactly that size. Anything else under the
// name (nothing, a link, a FIFO, a folder, a file that cannot be read or of another size) is a
// signature that matches nothing: never a reason to skip a check, and never waited on.
std::optional<std::string> storedSignature(const std::filesystem::path& path);

// Whether `fresh`, the signature of a service file as it stands, is the one stored beside it or
// the pending one: the pending signature is that of a change that a run or a command killed half
// way had put in place already (putInPlaceSigned).
bool signatureStands(const std::filesystem::path& folder, const ServiceFile& file,
                     std::string_view fresh);

// The one order in which a signed service file changes, so that whenever the work dies one of
// the two signatures in the folder, the stored or the pending one, is that of the file there:
// the new file's signature first stands as the pending one (durably), then the new file, whole
// in `work`, replaces the old one, and then the pending signature replaces the stored one. When
// the new file does not go in place, its pending signature goes again.
// `target` of `work` is the file's plain form in a run, its sealed form at rest (and the key file
// at a change of the key, which changes the journal's signature).
void putInPlaceSigned(const std::filesystem::path& folder, const ServiceFile& file,
                      runtime::FileReplacement& work, std::string_view signature);
// The same for the new file's `bytes`, written to a replacement of `target` made with `options`.
void putInPlaceSigned(const std::filesystem::path& folder, const ServiceFile& file,
                      const std::filesystem::path& target, std::string_view bytes,
                      std::string_view signature,
                      const runtime::FileReplacement::Options& options = {});

// Whether `lastLine`, the last line of an unsealed service text that has no line end, is the
// filler that sealing put behind the text's last line end: 1 to 7 bytes, each the filler byte.
// The shell's texts all end with a line end, so no line of theirs is taken for it.
bool isFillerLine(std::string_view lastLine);

// The lines of an unsealed service text as start-up reads them: the text mode's lines
// (runtime::TextModeScanner), without the filler line behind the last line end (isFillerLine).
std::vector<std::string> serviceTextLines(std::string_view plain);

// The journal as start-up rebuilds it from the lines of its unsealed text, which drops what
// follows the journal's body: the first Journal::kBodyLines lines, each ended by CR LF, then the
// root's closing tag and CR LF. `nextLine` gives the lines in order, and empty text once there
// are no more.
std::string rebuiltJournal(const std::function<std::string()>& nextLine);
// The same from the unsealed text in memory (serviceTextLines); the lines are wiped.
std::string rebuiltJournal(std::string_view plain);

// The administrator key of a key file, read as a service file is read (runtime::readWholeRegular,
// at most kLargestServiceFile bytes): the first line of its text, of at most kKeyLineLimit bytes,
// a whole number of 64 bits (runtime::strToInt64). `key` is set when the file was read and
// holds one; the caller wipes it. What was read is wiped.
struct StoredKey {
    runtime::WholeFile::Outcome outcome = runtime::WholeFile::Outcome::Missing;
    int error = 0; // the errno of an open or a read that failed
    std::optional<std::int64_t> key;
};
StoredKey readStoredKey(const std::filesystem::path& keyFile);

// The text of the key file that the shell and provisioning write for a drawn key
// (runtime::isDigitKey): its digits on one line. The caller wipes it.
std::string keyFileText(std::string_view digits);

} // namespace varnel
