// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Des.h"

namespace runtime {
class BinaryFile;
}

namespace cipher {

// Reports the progress of long work and lets the person cancel it.
class Progress {
public:
    virtual ~Progress() = default;
    // Called between chunks; returning false cancels the work (Cancelled is thrown).
    virtual bool report(std::uint64_t done, std::uint64_t total) = 0;
};

// Thrown when a Progress cancels sealing or unsealing.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};

// The sealed-file format and the one way into it. Sealed file: the plain bytes plus filler blanks
// (0x20) up to a multiple of 8, each 8-byte block DES-enciphered on its own. Signature: an 8-byte
// chain value, c0 = the chaining value, c(i) = DES(c(i-1) xor plain block i), written as the 8
// bytes of its own file. Every call takes the key and the chaining value it works under as values
// and gives back what it made; the program-wide key and filler count belong to the programs.

// What a sealing gives back.
struct Sealing {
    Block signature{};
    // The filler bytes appended (0 to 7).
    int padCount = 0;
};

// How the work of one call is shared out.
struct Work {
    Progress* progress = nullptr;
    // The most threads used at once; 0 means as many as the machine has, and 1 keeps all the work
    // on the calling thread.
    unsigned threads = 0;
};

// Seals `plain` into `sealed` and writes the signature file. A write to either that the system
// refuses or cuts short throws ("Disk full" on a full disk); the signature file is made only once
// the sealed file is whole, and what was written stays for the caller to remove.
Sealing seal(std::int64_t key, const Block& chain, const std::filesystem::path& plain,
             const std::filesystem::path& sealed, const std::filesystem::path& signature);
// Seals an input that the caller has already opened (the encryptor opens it before asking for the
// output). The signature file is written and closed first, then the input and the output.
Sealing seal(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
             const std::filesystem::path& sealed, const std::filesystem::path& signature,
             const Work& work = {});
// The same into files the caller has opened (a replacement's work files): each is written from
// where it stands, and closed, the signature first.
Sealing seal(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
             runtime::BinaryFile& sealed, runtime::BinaryFile& signature, const Work& work = {});

// Unseals `sealed` into `plain`, then trims it as runtime::trimTextFile does by `padCount`: text
// lines ended by CR LF, the last line without a line end and without its last `padCount` bytes
// (when it is at least that long).
void unseal(std::int64_t key, int padCount, const std::filesystem::path& sealed,
            const std::filesystem::path& plain);
void unseal(std::int64_t key, int padCount, runtime::BinaryFile& input,
            const std::filesystem::path& plain, const Work& work = {});
// The same, the trimmed text written into `plain` as the caller opened it (a replacement's work
// file), which is closed at the end.
void unseal(std::int64_t key, int padCount, runtime::BinaryFile& input, runtime::BinaryFile& plain,
            const Work& work = {});

// Unseals `input` into `plain` (created or emptied) and gives the text back as it was sealed,
// line ends included (TextRestore). Returns the signature chain of the deciphered blocks from
// `chain`: the sealing's signature when the key is right and the file whole. `fillerFor` is asked,
// with that signature, how many filler bytes end the text (TextRestore::kUnknownFiller when it
// cannot say). Without `chained` no chain is run (it costs a DES per block on a thread of its
// own), and `chain` itself is returned.
Block unsealText(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
                 const std::filesystem::path& plain,
                 const std::function<int(const Block& signature)>& fillerFor, const Work& work = {},
                 bool chained = true);
// The same into `plain` as the caller opened it (a replacement's work file), which is closed at
// the end.
Block unsealText(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
                 runtime::BinaryFile& plain,
                 const std::function<int(const Block& signature)>& fillerFor, const Work& work = {},
                 bool chained = true);

// The same format on bytes in memory, on the calling thread. The caller wipes the plain bytes
// it gets when it is done with them.
struct SealedBytes {
    std::string bytes;
    Sealing sealing;
};
SealedBytes sealBytes(std::int64_t key, const Block& chain, std::string_view plain);

// Every whole block deciphered on its own; a final partial block (only a damaged file has one) is
// passed on as it stands, as unsealing a file does. No trim: the filler stays.
struct UnsealedBytes {
    std::string plain;
    // The signature chain of the deciphered whole blocks from the chaining value given.
    Block signature{};
};
UnsealedBytes unsealBytes(std::int64_t key, const Block& chain, std::string_view sealed);

} // namespace cipher
