// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/ErrorMeanings.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

namespace runtime {

namespace {

// Texts that stand whole, without their full stop.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kWholeTexts{{
    {"File not found", "Файл или папка не найдены."},
    {"File access denied", "Нет доступа к файлу: прав недостаточно, или на месте файла папка или "
                           "ссылка."},
    {"Disk full", "Диск заполнен: на нём не осталось места."},
    {"Invalid argument to date encode", "Такой даты не бывает."},
    {"Could not convert variant of type (Null) into type (String)",
     "Нужное значение не найдено: в файле нет записи, которая должна там быть."},
    {"Range check error", "Значение вне допустимых пределов."},
    {"Invalid floating point operation", "Недопустимая операция над дробным числом."},
    {"Invalid input value.  Use escape key to abandon changes",
     "Недопустимое значение. Нажмите Escape, чтобы отменить изменения."},
    {"The new administrator key is not 15 digits from 0 to 8",
     "Новый ключ администратора — не 15 цифр от 0 до 8."},
    {"Unknown error", "Неизвестная ошибка."},
}};

// The meanings of "I/O error <n>": the run time's number for a file that is not open (103,
// fileNotOpen in RuntimeError.h), and the system's error numbers that have no text of their own.
std::string_view ioErrorMeaning(int code)
{
    switch (code) {
    case 103:
        return "файл не открыт";
    case EIO:
        return "сбой чтения или записи на устройстве";
    case ENXIO:
    case ENODEV:
        return "устройство недоступно";
    case EBUSY:
    case ETXTBSY:
        return "файл занят";
    case EEXIST:
        return "файл уже существует";
    case EXDEV:
        return "файл нельзя перенести на другой диск";
    case EINVAL:
        return "недопустимая операция с файлом";
    case ENFILE:
    case EMFILE:
        return "открыто слишком много файлов";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case ENOMEM:
        return "не хватает памяти";
    case ESTALE:
    case ENOTCONN:
    case ETIMEDOUT:
        return "сетевой диск недоступен";
    // An unlisted number is still an I/O error: the empty result makes errorMeaning give the code
    // alone, without a detail.
    default:
        return {};
    }
}

bool endsWith(std::string_view text, std::string_view tail)
{
    // The size test has to come first: with a longer tail the subtraction would wrap and substr
    // would throw. An empty tail matches any text, which numberAfter relies on when nothing
    // follows the number.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A quoted text followed by `tail`: "'…' is not a valid integer value".
bool isQuoted(std::string_view text, std::string_view tail)
{
    // The 2 makes room for two separate quotes; without it a single quote before the tail would
    // count as both the opening and the closing one. An empty quoted text passes.
    return text.size() >= tail.size() + 2 && text.front() == '\'' && endsWith(text, tail) &&
           text[text.size() - tail.size() - 1] == '\'';
}

// A number in parentheses after `head`: "List index out of bounds (3)".
bool numberAfter(std::string_view text, std::string_view head, std::string_view close, int& number)
{
    if (!text.starts_with(head) || !endsWith(text, close))
        return false;
    // The lengths cannot wrap below zero as long as `head` and `close` do not overlap in the text;
    // "(" and ")" at their ends ensure that here.
    const std::string_view digits =
        text.substr(head.size(), text.size() - head.size() - close.size());
    if (digits.empty())
        return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Both tests are needed: the first refuses text without a number and values too large for an
    // int, the second refuses leftovers, as in "3x". A minus sign is accepted.
    return ec == std::errc() && end == digits.data() + digits.size();
}

} // namespace

std::string errorMeaning(std::string_view firstLine)
{
    std::string_view text = firstLine;
    // Takes off one full stop at most, so that "Disk full." and "Disk full" both match the table,
    // and the number in "I/O error 13." ends the text.
    if (endsWith(text, "."))
        text.remove_suffix(1);
    for (const auto& [english, russian] : kWholeTexts)
        if (text == english)
            return std::string(russian);
    if (isQuoted(text, " is not a valid integer value"))
        return "Текст не является целым числом.";
    if (isQuoted(text, " is not a valid date and time"))
        return "Текст не является датой и временем.";
    int number = 0;
    if (numberAfter(text, "List index out of bounds (", ")", number))
        return "Нет элемента с номером " + std::to_string(number) +
               ": в файле меньше записей, чем должно быть.";
    // With an empty `close` the number must run to the end of the text.
    if (numberAfter(text, "I/O error ", "", number)) {
        const std::string_view detail = ioErrorMeaning(number);
        // On Linux, where EIO is 5, "I/O error 5" gives the code 5, a colon and the device failure
        // text; a code without a detail goes straight to the full stop.
        std::string meaning = "Ошибка ввода-вывода (код " + std::to_string(number) + ")";
        if (!detail.empty())
            meaning += ": " + std::string(detail);
        return meaning + ".";
    }
    return {};
}

std::string withErrorMeaning(std::string_view boxText)
{
    const std::size_t lineEnd = boxText.find('\n');
    // Without a line break `lineEnd` is npos, and substr then takes the whole text as the first
    // line.
    const std::string_view first = boxText.substr(0, lineEnd);
    const std::string meaning = errorMeaning(first);
    if (meaning.empty())
        return std::string(boxText);
    std::string text(first);
    text += '\n';
    text += meaning;
    // The rest starts with its own line break, so none is added: "Disk full.\nplain.txt" becomes
    // three lines with the meaning in the middle. The test is needed because substr throws for a
    // start at npos.
    if (lineEnd != std::string_view::npos)
        text += boxText.substr(lineEnd);
    return text;
}

} // namespace runtime
