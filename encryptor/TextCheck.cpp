// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/TextCheck.h"

#include <cstring>
#include <memory>
#include <optional>

#include "cipher/Filler.h"
#include "runtime/BinaryFile.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace tessik {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// True when one of the eight bytes of `word` is `byte`.
constexpr bool hasByte(std::uint64_t word, std::uint8_t byte)
{
    // The XOR turns a matching byte into 0, and subtracting 1 from it sets its top bit; `~v`
    // leaves out bytes whose top bit was set already. Looking for 0x0D, a byte 0x0D gives 0x00,
    // then 0xFF, and is found; 0x41 gives 0x4C, then 0x4B, and is not. A borrow can mark a wrong
    // byte only above a real match, so the yes or no stays right.
    const std::uint64_t v = word ^ (kOnes * byte);
    return ((v - kOnes) & ~v & kHighs) != 0;
}

// True for a control byte that no text holds: below 0x20 but tab, LF and CR, and DEL.
constexpr bool isForeignControl(std::uint8_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// The same for any of the eight ASCII bytes of `word`; looked at byte by byte only when one of
// them is below 0x20 or DEL, as a line end is.
bool hasForeignControl(std::uint64_t word)
{
    if (((word - kOnes * 0x20) & ~word & kHighs) == 0 && !hasByte(word, 0x7F))
        return false;
    for (int k = 0; k < 8; ++k)
        if (isForeignControl(static_cast<std::uint8_t>(word >> (8 * k))))
            return true;
    return false;
}

} // namespace

struct TextCheck::Reading {
    TextCheck& check;
    static void begin() {}
    void bytes(const std::uint8_t* data, std::size_t n) { check.bytes(data, n); }
    bool end()
    {
        check.breakSequence();
        return true;
    }
    void droppedCr()
    {
        check.m_loneCr = true;
        check.breakSequence();
    }
};

void TextCheck::feed(const std::uint8_t* data, std::size_t n)
{
    if (n == 0)
        return;
    m_any = true;
    m_last = data[n - 1];
    Reading reading{*this};
    std::size_t i = 0;
    while (i < n) {
        i += m_scanner.scan(data + i, n - i, reading);
        if (m_scanner.ended()) {
            // The 0x1A byte at i: the text ends there. The bytes behind it are looked at still,
            // as a text of their own, for whether the whole reads as a text.
            m_eot = true;
            m_control = true;
            breakSequence();
            m_scanner = {};
            ++i;
        }
    }
}

void TextCheck::bytes(const std::uint8_t* data, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII without a control byte, eight bytes at a time: most of a text.
        if (m_continuation == 0) {
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, data + i, 8);
                if ((word & kHighs) != 0 || hasForeignControl(word))
                    break;
                i += 8;
            }
            if (i == n)
                break;
        }
        const std::uint8_t c = data[i++];
        if (isForeignControl(c))
            m_control = true;
        if (c == 0)
            m_nul = true;

        if (m_continuation > 0) {
            bool fits = c >= 0x80 && c <= 0xBF;
            if (fits && !m_secondChecked) {
                // The second byte rules out overlong forms, surrogates and code points past
                // U+10FFFF.
                if (m_lead == 0xE0)
                    fits = c >= 0xA0;
                else if (m_lead == 0xED)
                    fits = c <= 0x9F;
                else if (m_lead == 0xF0)
                    fits = c >= 0x90;
                else if (m_lead == 0xF4)
                    fits = c <= 0x8F;
                m_secondChecked = true;
            }
            if (fits) {
                --m_continuation;
                continue;
            }
            m_notUtf8 = true;
            m_continuation = 0; // and c starts anew
        }
        if (c < 0x80)
            continue;
        m_lead = c;
        m_secondChecked = false;
        if (c >= 0xC2 && c <= 0xDF)
            m_continuation = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            m_continuation = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            m_continuation = 3;
        else
            m_notUtf8 = true;
    }
}

void TextCheck::breakSequence() noexcept
{
    if (m_continuation > 0) {
        m_notUtf8 = true;
        m_continuation = 0;
    }
}

bool TextCheck::notUtf8() const noexcept
{
    return m_notUtf8 || (m_continuation > 0 && m_scanner.waitingCr());
}

bool TextCheck::readsAsText(bool whole) const
{
    return !m_control && !notUtf8() && (!whole || m_continuation == 0);
}

std::vector<TextLoss> TextCheck::finish() const
{
    std::vector<TextLoss> losses;
    if (m_eot)
        losses.push_back(TextLoss::EndOfTextByte);
    if (m_nul)
        losses.push_back(TextLoss::NulByte);
    if (m_loneCr || m_scanner.waitingCr())
        losses.push_back(TextLoss::LoneCr);
    if (m_any && m_last == cipher::kFiller)
        losses.push_back(TextLoss::TrailingBlank);
    if (notUtf8() || m_continuation > 0)
        losses.push_back(TextLoss::NotUtf8);
    return losses;
}

std::vector<TextLoss> checkTextFile(const std::filesystem::path& path)
{
    std::optional<runtime::BinaryFile> file = runtime::BinaryFile::openReadRegular(path);
    if (!file)
        throw runtime::fileAccessDenied();
    // The buffer holds plain text; wiping in the destructor covers the way out by an exception
    // from the read as well.
    struct Buffer {
        std::uint8_t bytes[65536];
        ~Buffer() { runtime::secureWipe(bytes, sizeof bytes); }
    };
    const auto buffer = std::make_unique<Buffer>();
    TextCheck check;
    for (;;) {
        const std::size_t n = file->read(buffer->bytes, sizeof buffer->bytes);
        if (n == 0)
            break;
        check.feed(buffer->bytes, n);
    }
    file->close();
    return check.finish();
}

std::string lossText(TextLoss loss)
{
    switch (loss) {
    case TextLoss::EndOfTextByte:
        return "в нём есть байт 0x1A (знак конца текста): всё, что за ним, пропадёт";
    case TextLoss::NulByte:
        return "в нём есть нулевые байты: это не текст (например, UTF-16 или двоичный файл)";
    case TextLoss::LoneCr:
        return "в нём есть возврат каретки (CR) без перевода строки: он пропадёт";
    case TextLoss::TrailingBlank:
        return "он кончается пробелами: при раскодировании они будут приняты за заполнитель и "
               "отброшены";
    case TextLoss::NotUtf8:
        return "это не текст в UTF-8 (другая кодировка или двоичный файл)";
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return {};
}

std::string lossQuestion(const std::filesystem::path& file, const std::vector<TextLoss>& losses)
{
    std::string text = "Файл " + runtime::shownPath(file).string() +
                       " не вернётся после раскодирования байт в байт:";
    for (const TextLoss loss : losses)
        text += "\n— " + lossText(loss) + ".";
    text += "\nВсё равно закодировать его?";
    return text;
}

} // namespace tessik
