// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ChunkPipeline.h"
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

// Deciphers `input` into `sink`, chunk after chunk in file order: every whole block on its own, a
// final partial block (only a damaged file has one) passed on as it stands. Nothing is cut: the
// filler stays, and what the plain bytes are read as is the sink's (cipher/TextMode.h holds the
// texts). The sink returns false when it wants no more (the end of a text). With `chainValue`,
// the deciphered whole blocks are chained into it as sealing chains the plain ones, so that the
// result can be held against the signature of the sealing. The input is closed at the end.
void unseal(std::int64_t key, runtime::BinaryFile& input, const ChunkSink& sink,
            const Work& work = {}, Block* chainValue = nullptr);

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
