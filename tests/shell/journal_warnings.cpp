// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "shell/Warnings.h"

// Checks the text of warning lines in two steps: first how logSafe rewrites a value, then that
// warningText passes the user's name through the same treatment. Ordinary letters, quotes and
// markup stay as they are, while control characters become visible escapes, so that one event
// cannot spread over several lines or imitate another.
TEST(LogSafe, NeutralisesControlCharactersAndKeepsText)
{
    struct Case {
        std::string value;
        std::string logged;
    };
    // The value with a zero byte is given its length, 5, because a string built from the bare
    // literal would stop after "nul".
    const Case cases[] = {
        {"ivan", "ivan"},
        {"Пётр Ёлкин", "Пётр Ёлкин"},
        {"a\"b<c>&'", "a\"b<c>&'"},
        {"one\ntwo", "one\\ntwo"},
        {"cr\rlf\r\n", "cr\\rlf\\r\\n"},
        {"tab\t", "tab\\x09"},
        {"eof\x1A", "eof\\x1A"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7F", "del\\x7F"},
        {"Юля\n01.01.2027 Admin", "Юля\\n01.01.2027 Admin"},
        // A typed backslash is doubled, so a typed "\n" never reads as a neutralised line feed.
        {"typed\\n", "typed\\\\n"},
        {"\\", "\\\\"},
        {"a\\\nb", "a\\\\\\nb"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varnel::logSafe(c.value), c.logged) << c.value;
}

// The texts of the warnings log are written out here and only here: every other test builds the
// lines it expects from the shell's table (WarnLog.h), so a wrong text in the table fails this
// test.
TEST(WarningText, EveryEventHasItsTextAndEveryValueGoesInNeutralised)
{
    using varnel::Warning;
    struct Case {
        Warning event;
        std::string line;
    };
    const Case named[] = {
        {Warning::AccessDenied, " Пользователю a\\nb отказано в доступе."},
        {Warning::PasswordExpired,
         " Пользователю a\\nb отказано в доступе, время действия пароля вышло"},
        {Warning::WrongAnswer,
         " Пользователь a\\nb неправильно ответил на аутентификационный вопрос."},
        {Warning::MissedAnswer,
         " Пользователь a\\nb не ответил вовремя на аутентификационный вопрос."},
        {Warning::Annulled, " Пользователь a\\nb был аннулирован."},
        {Warning::UserAdded,
         " Admin прибавил нового пользователя a\\nb на место 3-го пользователя"},
    };
    // The events that name nobody take no value.
    const Case unnamed[] = {
        {Warning::SignatureMismatch, " Сигнатура регистрационного журнала не совпала! "},
        {Warning::KeyChanged,
         " Срок действия администраторского ключа шифрования истек, ключ изменен "},
        {Warning::Recovered, " Служебные файлы восстановлены после незавершённого сеанса работы "},
        // A line of the provisioning tool's own ends with its last word.
        {Warning::AdminReset, " Пароль администратора заменён командой varnel-init --reset-admin"},
    };
    std::set<Warning> seen;
    for (const Case& c : named) {
        EXPECT_EQ(varnel::warningText(c.event, "a\nb", 2), c.line);
        seen.insert(c.event);
    }
    for (const Case& c : unnamed) {
        EXPECT_EQ(varnel::warningText(c.event), c.line);
        seen.insert(c.event);
    }
    EXPECT_EQ(seen.size(), varnel::kWarningEvents) << "every event has its text here";
}

// The value a line names is read back from the line as the log holds it, whatever the value holds:
// the view of the log chooses the lines of one login by it.
TEST(WarningValue, ReadsBackTheValueOfEveryLineThatNamesOne)
{
    using varnel::Warning;
    const std::string date = "21.12.2026 9:05:04";
    const std::string tricky = "x отказано в доступе. на место 1-го пользователя \\";
    for (const Warning event :
         {Warning::AccessDenied, Warning::PasswordExpired, Warning::WrongAnswer,
          Warning::MissedAnswer, Warning::Annulled, Warning::UserAdded}) {
        for (const std::string& value :
             {std::string("ivanov"), std::string(), tricky, std::string("a\nb")}) {
            SCOPED_TRACE(varnel::warningText(event, value, 3));
            EXPECT_EQ(varnel::warningValue(date + varnel::warningText(event, value, 3)),
                      varnel::logSafe(value));
        }
    }
    // Lines that name nobody, and lines that are none of the shell's.
    for (const std::string& line :
         {date + varnel::warningText(Warning::SignatureMismatch),
          date + varnel::warningText(Warning::KeyChanged),
          date + varnel::warningText(Warning::Recovered),
          date + varnel::warningText(Warning::AdminReset), std::string(),
          std::string(" Пользователю ivanov отказано в доступе."),
          date + " Пользователю ivanov отказано",
          date + " Admin прибавил нового пользователя ivanov на место x-го пользователя"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(varnel::warningValue(line), std::nullopt);
    }
}
