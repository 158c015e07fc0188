// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Warnings.h"

#include <array>

#include "runtime/Convert.h"

namespace varnel {

namespace {

// Each line: the text before the value, and after it. A line with a slot says "<n>-го
// пользователя" after the slot's text.
struct WarningLine {
    Warning event;
    std::string_view before;
    std::string_view after;
    std::string_view beforeSlot = {};
};

// One line per event, in the order of the events, so that an event is the index of its line.
constexpr auto kLines = std::to_array<WarningLine>({
    {Warning::AccessDenied, " Пользователю ", " отказано в доступе."},
    {Warning::PasswordExpired, " Пользователю ",
     " отказано в доступе, время действия пароля вышло"},
    {Warning::WrongAnswer, " Пользователь ", " неправильно ответил на аутентификационный вопрос."},
    {Warning::MissedAnswer, " Пользователь ", " не ответил вовремя на аутентификационный вопрос."},
    {Warning::Annulled, " Пользователь ", " был аннулирован."},
    {Warning::UserAdded, " Admin прибавил нового пользователя ", "-го пользователя", " на место "},
    {Warning::SignatureMismatch, " Сигнатура регистрационного журнала не совпала! ", ""},
    {Warning::KeyChanged, " Срок действия администраторского ключа шифрования истек, ключ изменен ",
     ""},
    {Warning::Recovered, " Служебные файлы восстановлены после незавершённого сеанса работы ", ""},
    {Warning::AdminReset, " Пароль администратора заменён командой varnel-init --reset-admin", ""},
});

constexpr bool everyEventInItsPlace()
{
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        if (kLines[i].event != static_cast<Warning>(i) || kLines[i].before.empty())
            return false;
    }
    return true;
}
static_assert(kLines.size() == kWarningEvents, "every event of the warnings log has one line");
static_assert(everyEventInItsPlace(), "the lines stand in the order of the events, none empty");

} // namespace

std::string warningText(Warning event, std::string_view value, int slot)
{
    // Only a value that names no event (Count, or a number cast) has no line; at() says so.
    const WarningLine& line = kLines.at(static_cast<std::size_t>(event));
    std::string text(line.before);
    text += logSafe(value);
    if (!line.beforeSlot.empty()) {
        text += line.beforeSlot;
        text += runtime::intToStr(slot + 1);
    }
    text += line.after;
    return text;
}

std::optional<std::string> warningValue(std::string_view line)
{
    for (const WarningLine& kind : kLines) {
        // The lines without a value end with their fixed text.
        if (kind.after.empty())
            continue;
        // The clock's text comes first and holds no letter, so the first match is the event's.
        const std::size_t start = line.find(kind.before);
        if (start == std::string_view::npos || start == 0)
            continue;
        std::string_view rest = line.substr(start + kind.before.size());
        if (!rest.ends_with(kind.after))
            continue;
        rest.remove_suffix(kind.after.size());
        if (!kind.beforeSlot.empty()) {
            const std::size_t slot = rest.rfind(kind.beforeSlot);
            if (slot == std::string_view::npos)
                continue;
            const std::string_view number = rest.substr(slot + kind.beforeSlot.size());
            if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            rest = rest.substr(0, slot);
        }
        return std::string(rest);
    }
    return std::nullopt;
}

namespace {

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// A control byte as "\xNN".
void appendHex(std::string& text, unsigned char byte)
{
    static const char* const kHex = "0123456789ABCDEF";
    text += "\\x";
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
}

} // namespace

std::string printableLine(std::string_view line)
{
    std::string shown;
    shown.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (isControl(byte))
            appendHex(shown, byte);
        else
            shown += c;
    }
    return shown;
}

std::string logSafe(std::string_view value)
{
    std::string safe;
    safe.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            // Doubled, so that a typed "\n" never reads like a neutralised line feed.
            safe += "\\\\";
        } else if (byte == '\n') {
            safe += "\\n";
        } else if (byte == '\r') {
            safe += "\\r";
        } else if (isControl(byte)) {
            // Tabs too: a log line is one field of text, and 0x1A would end the text for a reader.
            appendHex(safe, byte);
        } else {
            safe += c;
        }
    }
    return safe;
}

} // namespace varnel
