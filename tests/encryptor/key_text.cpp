// SPDX-License-Identifier: GPL-3.0-or-later
// The key typed in the key dialog and the default key setting, as texts.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "encryptor/Encryptor.h"
#include "runtime/RuntimeError.h"

namespace {

// Turns texts into 64-bit keys by two routes and checks that they treat bad text differently.
// Encryptor::setKeyFromText throws runtime::ConvertError and leaves CurrentKey as it was, while
// defaultKeyFromSetting returns the delivered key and reports false through its second argument.
// The tests of the first route put kOldKey into a fresh encryptor beforehand; no case expects 777,
// so a kept key can't be mistaken for a converted one.
constexpr std::int64_t kOldKey = 777;

// An encryptor whose window is never asked for anything here.
struct Program {
    // Members are built in this order and destroyed in reverse. The encryptor comes last because
    // its initializer uses the three above it.
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor encryptor{ui, fakes.services(messages)};
};

struct KeyCase {
    const char* text;
    std::int64_t key;
};

class KeyFromText : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyFromText, BecomesTheCurrentKey)
{
    Program run;
    tessik::Encryptor& program = run.encryptor;
    program.CurrentKey = kOldKey;
    program.setKeyFromText(GetParam().text);
    EXPECT_EQ(program.CurrentKey, GetParam().key);
}

// Blanks and zeros may lead, and a sign goes before the hexadecimal prefix: "-$10" is minus 16.
// The two long decimals are the exact ends of the signed 64-bit range.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeyFromText,
    testing::Values(KeyCase{"12345", 12345}, KeyCase{"0", 0}, KeyCase{"-1", -1}, KeyCase{"+7", 7},
                    KeyCase{"   42", 42}, KeyCase{"  -42", -42}, KeyCase{"000000000000000123", 123},
                    KeyCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                    KeyCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                    KeyCase{"$FF", 255}, KeyCase{"$ff", 255}, KeyCase{"0x1f", 31},
                    KeyCase{"0X1F", 31}, KeyCase{"x10", 16}, KeyCase{"X10", 16},
                    KeyCase{"-$10", -16}, KeyCase{"0x5A3C7E91D2B4086F", 0x5A3C7E91D2B4086F},
                    // Sixteen hexadecimal digits are a bit pattern, whatever the top bit.
                    KeyCase{"$FFFFFFFFFFFFFFFF", -1},
                    KeyCase{"0x8000000000000000", std::numeric_limits<std::int64_t>::min()}));

class BadKeyText : public testing::TestWithParam<const char*> {};

TEST_P(BadKeyText, IsRefusedWithTheTextAndKeepsTheKey)
{
    Program run;
    tessik::Encryptor& program = run.encryptor;
    program.CurrentKey = kOldKey;
    const std::string text = GetParam();
    try {
        program.setKeyFromText(text);
        // FAIL() returns from the test body, so the key check at the end runs only after a
        // refusal.
        FAIL() << "accepted '" << text << "'";
    } catch (const runtime::ConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
    }
    // Checked after the throw, so a conversion that stored a partial result first would fail here.
    EXPECT_EQ(program.CurrentKey, kOldKey);
}

// A trailing blank is refused although leading ones are accepted. 9223372036854775808 is one past
// the decimal maximum, while the same value written as 0x8000000000000000 is a valid key. A prefix
// needs at least one digit, and a seventeenth significant hexadecimal digit is too many.
INSTANTIATE_TEST_SUITE_P(Texts, BadKeyText,
                         testing::Values("", "   ", "123a", "12 ", "1 2", "1.5", "-", "+",
                                         "9223372036854775808", "-9223372036854775809",
                                         "99999999999999999999", "$", "0x", "x",
                                         "$1FFFFFFFFFFFFFFFF", "0xFG", "--1", "ключ"));

TEST(DefaultKeySetting, ReadsTheSettingOrFallsBackToTheDeliveredKey)
{
    struct Case {
        const char* text;
        std::int64_t key;
        bool valid;
    };
    const Case cases[] = {
        {tessik::kDeliveredDefaultKeyText, 0x5A3C7E91D2B4086F, true},
        {"123456789", 123456789, true},
        {"-5", -5, true},
        {"$10", 16, true},
        {"", tessik::kDeliveredDefaultKey, false},
        {"0x5A3C7E91D2B4086F0", tessik::kDeliveredDefaultKey, false},
        {"секрет", tessik::kDeliveredDefaultKey, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a call that never writes it fails.
        bool valid = !c.valid;
        EXPECT_EQ(tessik::defaultKeyFromSetting(c.text, &valid), c.key) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

TEST(DefaultKeySetting, AKeyThatIsNotOneIsToldWithTheFileAndTheEntry)
{
    // The second path has Cyrillic letters, which must reach the message unchanged.
    const char* const files[] = {"/home/user/.config/tessik/settings.ini",
                                 "/home/Пётр/.config/tessik/settings.ini"};
    for (const char* file : files) {
        const std::string text = tessik::malformedDefaultKeyText(file);
        EXPECT_EQ(text, std::string("Запись DefaultKey в файле настроек ") + file +
                            " не является ключом (нужно целое число: десятичное или "
                            "шестнадцатеричное, 0x… или $…).\nИспользуется ключ поставки, а "
                            "он опубликован и известен всем. Задайте свой ключ в этой записи "
                            "или в окне «Изменить ключ».");
        // The delivered key itself is not repeated in the box.
        EXPECT_EQ(text.find(tessik::kDeliveredDefaultKeyText), std::string::npos);
    }
}

} // namespace
