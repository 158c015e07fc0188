// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace runtime {
class BinaryFile;
}

namespace cipher {

// The text that an unsealing gives back, as it was sealed: each line keeps its own line end (LF
// or CR LF), a last line end stays, and only the filler goes. The text mode (runtime's
// TextModeScanner) still holds for what a text cannot carry: a CR not followed by LF is dropped and
// a 0x1A byte ends the text. Fed with the deciphered bytes piece by piece; the last seven are held
// back until finish(), which knows how many of them are filler. Memory stays fixed however long the
// text or its lines are.
class TextRestore {
public:
    // How many filler bytes finish() cuts when the count is not known: the blanks among the last
    // seven bytes, since a sealing adds at most seven.
    static constexpr int kUnknownFiller = -1;

    explicit TextRestore(runtime::BinaryFile& output);
    ~TextRestore();
    TextRestore(const TextRestore&) = delete;
    TextRestore& operator=(const TextRestore&) = delete;

    // Returns false once the text has ended (0x1A): nothing after it reaches the result.
    bool feed(const std::uint8_t* data, std::size_t n);
    // The end of the input. `filler` is the number of filler bytes at its end when it is known
    // (the sealing of this very text ran in this run), else kUnknownFiller: then up to seven
    // blanks at the very end are taken for filler. A count longer than the held bytes cuts
    // nothing. Writes what is left and flushes.
    void finish(int filler);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cipher
