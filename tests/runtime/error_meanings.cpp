// SPDX-License-Identifier: GPL-3.0-or-later
// The Russian meaning below the run time's English text in an error box.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "runtime/ErrorMeanings.h"
#include "runtime/RuntimeError.h"

namespace {

// Tests the Russian line that goes under the run time's English message in an error box. Each case
// makes an error, turns it into box text and asks for the meaning of that text, so the lookup
// depends on the English wording and not on the error's type. With a file and step attached, the
// meaning goes between the message and the place line. Further tests cover texts not taken from an
// error object, quoted input that must not be repeated, and near misses that must come back
// unchanged.
TEST(ErrorMeanings, EveryRunTimeErrorHasItsMeaningOnTheSecondLine)
{
    const struct {
        const char* name;
        // A factory and not a stored error, because each case needs a second, fresh object for
        // setWhere. Returning a derived error as RuntimeError drops its derived part, which does
        // not matter here: the lookup is given text.
        std::function<runtime::RuntimeError()> make;
        // Numbers in the message are carried into the meaning: I/O error 103 gives код 103, and
        // list index 12 gives номером 12.
        std::string meaning;
    } cases[] = {
        {"not found", [] { return runtime::fileNotFound(); }, "Файл или папка не найдены."},
        {"not found from errno", [] { return runtime::ioErrorFromErrno(ENOTDIR); },
         "Файл или папка не найдены."},
        {"access", [] { return runtime::fileAccessDenied(); },
         "Нет доступа к файлу: прав недостаточно, или на месте файла папка или ссылка."},
        {"disk full", [] { return runtime::diskFull(); },
         "Диск заполнен: на нём не осталось места."},
        {"not open", [] { return runtime::fileNotOpen(); },
         "Ошибка ввода-вывода (код 103): файл не открыт."},
        {"device error", [] { return runtime::ioErrorFromErrno(EIO); },
         "Ошибка ввода-вывода (код 5): сбой чтения или записи на устройстве."},
        {"too many files", [] { return runtime::ioErrorFromErrno(EMFILE); },
         "Ошибка ввода-вывода (код 24): открыто слишком много файлов."},
        {"an error number without a text of its own",
         [] { return runtime::ioErrorFromErrno(EBADF); }, "Ошибка ввода-вывода (код 9)."},
        {"random source", [] { return runtime::randomSourceError(EAGAIN); },
         "Ошибка ввода-вывода (код 11)."},
        {"integer", [] { return runtime::notValidInteger("12a"); },
         "Текст не является целым числом."},
        {"empty integer", [] { return runtime::notValidInteger(""); },
         "Текст не является целым числом."},
        {"date", [] { return runtime::notValidDateTime("32.13.2026"); },
         "Текст не является датой и временем."},
        {"date encode", [] { return runtime::invalidDateEncode(); }, "Такой даты не бывает."},
        {"list index", [] { return runtime::listIndexOutOfBounds(0); },
         "Нет элемента с номером 0: в файле меньше записей, чем должно быть."},
        {"list index 12", [] { return runtime::listIndexOutOfBounds(12); },
         "Нет элемента с номером 12: в файле меньше записей, чем должно быть."},
        {"null", [] { return runtime::nullToString(); },
         "Нужное значение не найдено: в файле нет записи, которая должна там быть."},
        {"range", [] { return runtime::rangeCheckError(); }, "Значение вне допустимых пределов."},
        {"floating point", [] { return runtime::invalidFloatingPointOperation(); },
         "Недопустимая операция над дробным числом."},
        {"new key", [] { return runtime::badNewAdminKey(); },
         "Новый ключ администратора — не 15 цифр от 0 до 8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::RuntimeError plain = c.make();
        // Taken before a place is set, so it is the English line alone and can serve as the
        // expected first line of both boxes.
        const std::string first = runtime::errorBoxText(plain);
        EXPECT_EQ(runtime::errorMeaning(first), c.meaning);
        EXPECT_EQ(runtime::withErrorMeaning(first), first + "\n" + c.meaning);

        // The line that names the file and the step stays below the meaning.
        runtime::RuntimeError named = c.make();
        // errorBoxText now gives two lines, and the meaning has to be inserted after the first
        // instead of appended at the end.
        named.setWhere(runtime::stepLine("Sh/key", "чтение ключа администратора"));
        EXPECT_EQ(runtime::withErrorMeaning(runtime::errorBoxText(named)),
                  first + "\n" + c.meaning + "\nФайл: Sh/key — чтение ключа администратора.");
    }
}

TEST(ErrorMeanings, TheMaskedFieldsRefusalAndAnUnknownErrorToo)
{
    EXPECT_EQ(runtime::withErrorMeaning(
                  runtime::errorBoxText("Invalid input value.  Use escape key to abandon changes")),
              "Invalid input value.  Use escape key to abandon changes.\n"
              "Недопустимое значение. Нажмите Escape, чтобы отменить изменения.");
    // Passed without errorBoxText, since this constant already ends in its full stop.
    EXPECT_EQ(runtime::withErrorMeaning(runtime::kUnknownErrorText),
              "Unknown error.\nНеизвестная ошибка.");
}

TEST(ErrorMeanings, NeverRepeatTheQuotedTextAndLeaveOtherTextsAsTheyAre)
{
    // What was quoted may be a typed key or password.
    const std::string secret = "0x9K4Y0M72K8R2586T-kukjlj";
    const std::string box =
        runtime::withErrorMeaning(runtime::errorBoxText(runtime::notValidInteger(secret)));
    EXPECT_EQ(box.find(secret, 1), box.find(secret)) << "only on the first line: " << box;
    // From the first line break on, the box must equal the fixed meaning, which leaves no room for
    // the quoted text.
    EXPECT_EQ(box.substr(box.find('\n')), "\nТекст не является целым числом.");

    // A known beginning is not enough for a match: an I/O error needs its number, a list index
    // needs digits and a quoted value needs its closing quote. The last row has a place line but
    // an unknown message, and gets no meaning either.
    const char* untouched[] = {
        "Нельзя записать результат в исходный файл. Выберите другой файл.",
        "File not found, or not",
        "I/O error",
        "I/O error x5.",
        "List index out of bounds (-)",
        "'unclosed is not a valid integer value.",
        "",
        "The journal \nФайл: Sh/Journals.xml — загрузка журнала регистрации.",
    };
    for (const char* text : untouched) {
        SCOPED_TRACE(text);
        EXPECT_EQ(runtime::withErrorMeaning(text), text);
    }
}

} // namespace
