// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/WindowTexts.h"

#include <cstdint>
#include <limits>

#include "encryptor/Encryptor.h"
#include "runtime/RuntimeError.h"

namespace tessik {

// Puts together the Russian sentences that tell a person which keys are accepted, where a kept key
// was stored, how a command ended and what to press next. The functions keep no state between
// calls and hand back the text without showing it.
std::string keyFormsText()
{
    // The bounds come from the type itself: -9223372036854775808 to 9223372036854775807. Sixteen
    // hexadecimal digits of 4 bits each fill the same 64 bits.
    return "Ключ — целое число от " + std::to_string(std::numeric_limits<std::int64_t>::min()) +
           " до " + std::to_string(std::numeric_limits<std::int64_t>::max()) +
           ": десятичное (12345, -12345) или шестнадцатеричное до 16 цифр с $ или 0x впереди "
           "($5A3C, 0x5A3C).";
}

std::string keptDefaultText(const std::filesystem::path& settingsFile)
{
    return "Ключ сохранён как ключ по умолчанию: он будет действовать и при следующих запусках.\n"
           "Файл: " +
           settingsFile.string() + " (читать его можете только вы).";
}

std::string doneText(Command command, const std::filesystem::path& output,
                     const std::optional<Encryptor::SignatureUse>& signature)
{
    const std::string shown = runtime::shownPath(output).string();
    if (command == Command::Encode) {
        // An encode ignores `signature`; the text names one signature file, or two when `own` is
        // set.
        const SignatureFiles beside = signaturesBeside(output);
        return "Готово: файл закодирован в " + shown + ", подпись — в " +
               (beside.own ? runtime::shownPath(*beside.own).string() + " и " : std::string()) +
               runtime::shownPath(beside.folder).string() + ".";
    }
    // Must come before `signature` is dereferenced below.
    if (!signature)
        return "Готово: файл раскодирован в " + shown + ", подписи не было.";
    const std::string signatureShown = runtime::shownPath(signature->file).string();
    if (signature->matched)
        return "Готово: файл раскодирован в " + shown + ", текст совпал с подписью " +
               signatureShown + ".";
    // A mismatch still counts as done, since the output was written.
    return "Готово: файл раскодирован в " + shown + ", хотя текст не совпал с подписью " +
           signatureShown + ".";
}

std::string chosenText(Command command, const std::filesystem::path& file)
{
    // The parentheses are needed: + binds tighter than == and ?:.
    return "Выбран файл " + runtime::shownPath(file).string() +
           (command == Command::Encode ? ": нажмите «Закодировать»."
                                       : ": нажмите «Раскодировать».");
}

} // namespace tessik
