// SPDX-License-Identifier: GPL-3.0-or-later
// What a new service folder is made with: the options that are refused before anything is
// written, and the question file's layout as the registration reads it back.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "RefusedRename.h"
#include "TempDir.h"
#include "runtime/RuntimeError.h"
#include "shell/Provisioning.h"
#include "shell/QuestionFile.h"
#include "shell/Rules.h"
#include "shell/ServiceFiles.h"

namespace {

namespace fs = std::filesystem;
namespace files = varnel::files;
using testing_support::crlfLines;
using testing_support::readFile;
using testing_support::TempDir;

// Fifteen digits from 0 to 8, which is what provisioning asks of an administrator's key; after the
// 8 the run goes on with 0, as a 9 would be refused.
constexpr const char* kKey = "123456780123456";
const std::vector<std::string> kQuestions = {"Город рождения?", "Любимая книга?"};

// Each case calls provision in a fresh folder and compares the whole error text with the refusal
// it expects. Then it looks at the folder: an accepted case must have left the key file and the
// service files at rest, a refused one nothing.
TEST(Provisioning, RefusesUnusableOptionsBeforeItWritesAnything)
{
    // A case departs from accepted options in one field only, so a refusal can come from no other.
    // Keep to that when adding one: with two bad fields, the text would depend on the order of the
    // checks.
    struct Case {
        const char* name;
        std::string password;
        std::vector<std::string> questions;
        std::string key;
        // Empty: accepted.
        std::string refusal;
    };
    // The length is counted in characters, not bytes: "прль" takes 8 bytes in UTF-8 and would pass
    // a count of bytes, but its 4 letters are refused.
    const std::string password = "Пароль администратора должен содержать от 5 до 20 символов.";
    // One text answers every bad key. The keys with a nine, a sign or a blank are 15 characters
    // long, so a check of the length alone would let them through.
    const std::string key = "Ключ администратора должен состоять из 15 цифр от 0 до 8.";
    // Limits are tried on both sides: 5 and 4 characters, 20 and 21, the longest question and one
    // byte more. The question's number in a refusal counts from 1, so in {"Город?", ""} it is
    // question 2 that is empty.
    const Case cases[] = {
        {"shortest password, in letters of two bytes", "пароль", kQuestions, kKey, ""},
        {"five characters", "abcde", kQuestions, kKey, ""},
        {"four characters", "abcd", kQuestions, kKey, password},
        {"four letters of two bytes", "прль", kQuestions, kKey, password},
        {"twenty characters", std::string(20, 'x'), kQuestions, kKey, ""},
        {"twenty-one characters", std::string(21, 'x'), kQuestions, kKey, password},
        {"no questions", "adminpass", {}, kKey, "Список контрольных вопросов пуст."},
        {"an empty question", "adminpass", {"Город?", ""}, kKey, "Контрольный вопрос 2 пуст."},
        {"a question with a line feed",
         "adminpass",
         {"Город\nрождения?"},
         kKey,
         "Контрольный вопрос 1 содержит перевод строки."},
        {"the longest question",
         "adminpass",
         {std::string(varnel::kLongestQuestion, 'q')},
         kKey,
         ""},
        {"a question one byte longer",
         "adminpass",
         {std::string(varnel::kLongestQuestion + 1, 'q')},
         kKey,
         "Контрольный вопрос 1 длиннее 255 байт."},
        {"a key of zeros", "adminpass", kQuestions, "000000000000000", ""},
        {"a key of eights", "adminpass", kQuestions, "888888888888888", ""},
        {"no key", "adminpass", kQuestions, "", key},
        {"a key one digit short", "adminpass", kQuestions, "12345678012345", key},
        {"a key one digit long", "adminpass", kQuestions, "1234567801234567", key},
        {"a key with a nine", "adminpass", kQuestions, "123456789012345", key},
        {"a key with a sign", "adminpass", kQuestions, "-12345678012345", key},
        {"a key with a blank", "adminpass", kQuestions, "12345678012345 ", key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because the check for an empty folder would otherwise find the
        // files of an accepted case before it.
        TempDir dir;
        std::string error;
        // Only a ProvisionError counts as a refusal. An exception of another type is not caught
        // here and fails the test.
        try {
            varnel::provision(dir.path(), {c.password, c.questions, c.key, 46377.5});
        } catch (const varnel::ProvisionError& e) {
            error = e.what();
        }
        // This covers both directions: an accepted case leaves the error empty, and a bad option
        // that gets through gives an empty text where a refusal is expected.
        EXPECT_EQ(error, c.refusal);
        if (c.refusal.empty()) {
            // The key is compared as text, so leading zeros count: the key of zeros must be stored
            // as fifteen digits, not as a single 0.
            EXPECT_EQ(readFile(dir / files::Key), c.key + "\r\n");
            // At rest a service file is present as its sealed form and its signature; a plain form
            // left beside them would show the contents that the sealing covers.
            for (const varnel::ServiceFile& file : varnel::kServiceFiles) {
                EXPECT_TRUE(fs::is_regular_file(dir / file.sealed)) << file.sealed;
                EXPECT_TRUE(fs::is_regular_file(dir / file.signature)) << file.signature;
                EXPECT_FALSE(fs::exists(dir / file.plain)) << file.plain;
            }
        } else {
            EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing written";
        }
    }
}

// A folder that cannot take a service folder is refused by provisioning itself before anything is
// made: no service folder, no working folder, no stage.
TEST(Provisioning, RefusesAFolderInTheWayBeforeItMakesAnything)
{
    TempDir dir;
    // B is the name of a working folder, and a regular file stands there. A directory would be no
    // obstacle, as the next test shows with A.
    testing_support::writeFile(dir / "B", "my notes");
    std::string error;
    try {
        varnel::provision(dir.path(), {"adminpass", kQuestions, kKey, 46377.5});
    } catch (const varnel::ProvisionError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Рабочая папка B не создана: на месте " + (dir / "B").string() +
                         " стоит файл. Переименуйте или уберите его и повторите команду; ничего "
                         "не изменено.");
    // The names are compared as a whole set, so anything left beside B fails the test, whatever it
    // is called.
    EXPECT_EQ(testing_support::folderEntries(dir.path()), std::set<std::string>{"B"});
    EXPECT_EQ(readFile(dir / "B"), "my notes");
}

// A provisioning that fails at its last step, the move of the service folder into place, leaves
// nothing that it made: no stage, no working folder, not the folder itself; a folder of the
// person's stays. The next one, once the cause is gone, makes the folder whole.
TEST(Provisioning, AFailureAtTheLastStepRemovesWhatTheRunMade)
{
    struct Case {
        const char* name;
        bool personsFolder; // the working folder A stands already, with a file of the person's
    };
    for (const Case c : {Case{"into a new folder", false}, Case{"beside the person's A", true}}) {
        SCOPED_TRACE(c.name);
        TempDir root;
        // The path is one level below the temporary folder and does not exist yet in the first
        // case, so the test can tell whether a failed run takes away the folder it made itself.
        const fs::path dir = root / "work";
        if (c.personsFolder) {
            fs::create_directories(dir / "A");
            testing_support::writeFile(dir / "A" / "mine.txt", "the person's");
        }
        std::string error;
        {
            // The refusal lasts to the end of this block. It must be gone before the second
            // provision below, which moves a service folder to the same path and has to succeed.
            const refused_rename::Refusal refusal(dir / files::Sh);
            try {
                varnel::provision(dir, {"adminpass", kQuestions, kKey, 46377.5});
            } catch (const varnel::ProvisionError& e) {
                error = e.what();
            }
        }
        EXPECT_EQ(error, "Не удалось поставить служебную папку на место " +
                             (dir / files::Sh).string() +
                             ". Нет доступа к файлу: прав недостаточно, или на месте файла папка "
                             "или ссылка. Ничего не изменено.");
        // What may remain depends on what stood there before: with the person's A, the folder and
        // A with its file stay and the other working folders go; without it, the folder itself
        // must go too.
        if (c.personsFolder) {
            EXPECT_EQ(testing_support::folderEntries(dir), std::set<std::string>{"A"});
            EXPECT_EQ(readFile(dir / "A" / "mine.txt"), "the person's");
        } else {
            EXPECT_FALSE(fs::exists(dir)) << "the folder this run made is gone again";
        }
        // This call stands outside any try, so a refusal fails the test. In the second case A and
        // its file are still there, which shows that an existing working folder is accepted.
        varnel::provision(dir, {"adminpass", kQuestions, kKey, 46377.5});
        for (const varnel::ServiceFile& file : varnel::kServiceFiles)
            EXPECT_TRUE(fs::is_regular_file(dir / file.sealed)) << file.sealed;
        for (const char* folder : varnel::kWorkingFolders)
            EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
    }
}

// The first line counts itself as well: three questions make four lines and a first line that
// reads as 4. Counting the lines from 0, question k is then line k.
TEST(QuestionFile, ItsFirstLineCountsItsLinesAndQuestionKIsLineK)
{
    // Eleven questions bring the count to 12, so a number of two digits is covered too.
    const std::vector<std::vector<std::string>> cases = {
        {"Один?"},
        {"Девичья фамилия матери?", "Кличка первого питомца?", "Город рождения?"},
        {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
    };
    for (const auto& questions : cases) {
        SCOPED_TRACE(questions.size());
        const std::string text = varnel::questionFileText(questions);
        // Checked on its own because crlfLines also counts a last line without a line end, so the
        // number of lines would not show that the end is missing.
        ASSERT_TRUE(text.ends_with("\r\n"));
        const std::vector<std::string> lines = crlfLines(text);
        // The test must stop here on a mismatch: the lines below take the front of the list and
        // index the questions by line number.
        ASSERT_EQ(lines.size(), questions.size() + 1);
        EXPECT_EQ(varnel::questionCount(lines.front()), static_cast<int>(lines.size()));
        for (std::size_t k = 1; k < lines.size(); ++k)
            EXPECT_EQ(lines[k], questions[k - 1]);
    }
}

// Blanks and tabs before the number are skipped, one sign may follow, and reading stops at the
// first character that is no digit, so "5 questions" gives 5. A digit must come directly after the
// sign, which is why " - 3" is refused.
TEST(QuestionFile, TheCountIsTheNumberThatBeginsTheFirstLine)
{
    struct Case {
        const char* line;
        int count; // meaningless when refused
        bool refused;
    };
    // The largest accepted value is 2147483647, the top of a 32-bit int; one more is refused, not
    // wrapped round to a negative count.
    const Case cases[] = {
        {"7", 7, false},         {"  12", 12, false},
        {"\t3", 3, false},       {"+4", 4, false},
        {"-1", -1, false},       {"5 questions", 5, false},
        {"6\x1A", 6, false},     {"2147483647", 2147483647, false},
        {"", 0, true},           {"x", 0, true},
        {"+", 0, true},          {" - 3", 0, true},
        {"2147483648", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.refused) {
            try {
                varnel::questionCount(c.line);
                // Reached only when nothing was thrown. It records the failure without throwing,
                // so the remaining cases still run.
                ADD_FAILURE() << "accepted";
            } catch (const runtime::ConvertError& e) {
                // The message quotes the line exactly as it was given, blanks included.
                EXPECT_EQ(std::string(e.what()),
                          "'" + std::string(c.line) + "' is not a valid integer value");
            }
        } else {
            EXPECT_EQ(varnel::questionCount(c.line), c.count);
        }
    }
}

} // namespace
