// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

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

// Sealing and unsealing of whole files. Sealed file: the plain bytes plus filler blanks (0x20) up
// to a multiple of 8, each 8-byte block DES-enciphered on its own. Signature: an 8-byte chain
// value, c0 = initial chain, c(i) = DES(c(i-1) xor plain block i), written as the 8 bytes of its
// own file. The key is read from the program's key variable at every use, so a key change between
// two calls takes effect at once.
class SealedFile {
public:
    SealedFile(const std::int64_t& keyVariable, const Block& initialChain)
        : m_key(keyVariable), m_initialChain(initialChain)
    {
    }

    // Seals `plain` into `sealed` and writes the signature file. Sets PadCount.
    void Shifr(const std::filesystem::path& plain, const std::filesystem::path& sealed,
               const std::filesystem::path& signature);
    // Seals an input that the caller has already opened (the encryptor opens it before asking for
    // the output). The signature file is written and closed first, then the input and the output.
    // Returns the signature.
    Block seal(runtime::BinaryFile& input, const std::filesystem::path& sealed,
               const std::filesystem::path& signature, Progress* progress = nullptr);

    // Unseals `sealed` into `plain`, then trims the filler of the last sealing (PadCount).
    void DeShifr(const std::filesystem::path& sealed, const std::filesystem::path& plain);
    void unseal(runtime::BinaryFile& input, const std::filesystem::path& plain,
                Progress* progress = nullptr);

    // Unseals `input` into `plain` (created or emptied) and gives the text back as it was sealed,
    // line ends included (TextRestore). Returns the signature chain of the deciphered blocks: the
    // sealing's signature when the key is right and the file whole. `fillerFor` is asked, with that
    // chain, how many filler bytes end the text (TextRestore::kUnknownFiller when it cannot say).
    // PadCount is neither read nor changed. Without `chained` no chain is run (it costs a DES per
    // block on a thread of its own), and the initial chaining value stands for it.
    Block unsealText(runtime::BinaryFile& input, const std::filesystem::path& plain,
                     const std::function<int(const Block& chain)>& fillerFor,
                     Progress* progress = nullptr, bool chained = true);

    // The trim alone, runtime::trimTextFile by PadCount: rewrites `plain` as text lines ended by
    // CR LF, the last line without a line end and without its last PadCount bytes (when it is at
    // least that long). Goes through a uniquely named temporary file beside `plain`, renamed over
    // it at the end.
    void trim(const std::filesystem::path& plain);

    // Filler bytes appended by the last sealing of this run (0 to 7); only the trim reads it.
    int PadCount = 0;

private:
    const std::int64_t& m_key;
    Block m_initialChain;
};

// The most threads that sealing and unsealing use at once; 0, the default, means as many as the
// machine has, and 1 keeps all the work on the calling thread. For measurements.
void setThreadLimit(unsigned threads) noexcept;

} // namespace cipher
