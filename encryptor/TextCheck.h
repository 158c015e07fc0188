// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/TextFile.h"

namespace tessik {

// Why a decode could not give a file back byte for byte. The decode reads the deciphered text in
// the text mode of runtime::TextModeScanner and takes blanks at its very end for filler, so these
// are lost or changed.
enum class TextLoss {
    EndOfTextByte, // a 0x1A byte: the text ends there
    NulByte,       // a NUL byte: not a text (UTF-16, a binary file)
    LoneCr,        // a CR not followed by LF: dropped
    TrailingBlank, // blanks at the very end: taken for filler
    NotUtf8,       // bytes that are no UTF-8 text
};

// Looks at a text piece by piece and tells which losses a decode of it would have.
class TextCheck {
public:
    void feed(const std::uint8_t* data, std::size_t n);
    // The losses found, in the order of the enum; empty for a text that comes back whole.
    std::vector<TextLoss> finish() const;
    // Whether what was fed reads as a text: UTF-8 with no control byte but tab, LF and CR. With
    // `whole` false it is the start of a text, which may end inside a character.
    bool readsAsText(bool whole = true) const;

private:
    // The sink of the text mode's scanner: the bytes of lines (no CR, LF or 0x1A among them),
    // the line ends and the CRs it drops.
    struct Reading;
    void bytes(const std::uint8_t* data, std::size_t n);
    // A byte below 0x80 (a line end, a CR, a 0x1A) where a UTF-8 sequence may be unfinished.
    void breakSequence() noexcept;
    // True when what was read is no UTF-8, a CR still waiting at the end counted as read.
    bool notUtf8() const noexcept;

    runtime::TextModeScanner m_scanner;
    bool m_eot = false;
    bool m_nul = false;
    bool m_loneCr = false;
    bool m_notUtf8 = false;
    bool m_control = false; // a control byte but tab, LF and CR (NUL and 0x1A among them)
    std::uint8_t m_last = 0;
    bool m_any = false;
    int m_continuation = 0; // UTF-8 continuation bytes still expected
    std::uint8_t m_lead = 0;
    bool m_secondChecked = true;
};

// The losses of the file at `path`, read whole (a regular file; its errors throw InOutError).
std::vector<TextLoss> checkTextFile(const std::filesystem::path& path);

// The Russian reason for one loss, as a line of the question.
std::string lossText(TextLoss loss);
// The question put before such an encode: the file, every reason, and whether to go on.
std::string lossQuestion(const std::filesystem::path& file, const std::vector<TextLoss>& losses);

} // namespace tessik
