// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "cipher/SealedFile.h"

namespace runtime {
class BinaryFile;
}

namespace cipher {

// The two texts that an unsealing may give back, each read from the deciphered bytes in the one
// text mode (runtime::TextModeScanner: a line ends at LF or CR LF, a CR not followed by LF is
// dropped, 0x1A ends the text): the shell's trim (TextTrim) and tessik's restore (TextRestore).
// Unsealing itself (cipher::unseal) only deciphers; these are the sinks it deciphers into. Each is
// fed piece by piece, wherever the pieces are cut, and its memory stays fixed however long the
// text or its lines are. A write to the output that the system refuses or cuts short is a full
// disk.

// The shell's trim: the text rewritten as lines that end with CR LF, the last one without a line
// end and without its last `cut` bytes when it is at least that long (else whole). Only the last
// `cut` bytes of the current line are held back.
class TextTrim {
public:
    // The two readings of the trim, which give the same text: whole runs of CR LF lines taken at
    // once wherever a line starts (CrLfRuns, what every trim uses), or line by line (PerLine),
    // kept so that the one can be held against the other.
    enum class Scan { CrLfRuns, PerLine };

    TextTrim(runtime::BinaryFile& output, int cut, Scan scan = Scan::CrLfRuns);
    ~TextTrim();
    TextTrim(const TextTrim&) = delete;
    TextTrim& operator=(const TextTrim&) = delete;

    // Returns false once the text has ended (0x1A): nothing after it could reach the result.
    bool feed(const std::uint8_t* data, std::size_t n);
    // The end of the input: writes the last line, cut or whole, and flushes.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Rewrites the text file `path` through TextTrim. The text goes to a FileReplacement beside it
// (mode 0600, locked while it lives), put in its place at the end; if anything fails the work file
// goes and `path` stays as it was.
void trimTextFile(const std::filesystem::path& path, int cut);

// The same for a text that `produce` feeds to the trim, which replaces `target` (unsealing
// deciphers straight into it).
void writeTrimmedText(const std::filesystem::path& target, int cut,
                      const std::function<void(TextTrim&)>& produce);

// tessik's restore: the text as it was sealed, each line with its own line end (LF or CR LF), a
// last line end kept, and only the filler cut. The last seven bytes fed are held back until
// finish(), which knows how many of them are filler.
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

// The shell's unsealing: `sealed` deciphered into TextTrim by `padCount`, which replaces `plain`.
// `plain` is made at once, so that a name that cannot be written fails before any work is done.
void unsealTrimmed(std::int64_t key, int padCount, const std::filesystem::path& sealed,
                   const std::filesystem::path& plain);
void unsealTrimmed(std::int64_t key, int padCount, runtime::BinaryFile& input,
                   const std::filesystem::path& plain, const Work& work = {});

// tessik's unsealing: `input` deciphered into TextRestore, written into `plain` (created or
// emptied). Returns the signature chain of the deciphered blocks from `chain`: the sealing's
// signature when the key is right and the file whole. `fillerFor` is asked, with that signature,
// how many filler bytes end the text (TextRestore::kUnknownFiller when it cannot say). Without
// `chained` no chain is run (it costs a DES per block on a thread of its own), and `chain` itself
// is returned.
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

} // namespace cipher
