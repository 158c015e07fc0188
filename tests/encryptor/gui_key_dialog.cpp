// SPDX-License-Identifier: GPL-3.0-or-later
// The key dialog, opened from the encryptor window's label, typed into and generated.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "TempDir.h"
#include "TessikQtEnvironment.h"
#include "encryptor/Encryptor.h"
#include "encryptor/WindowTexts.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"
#include "runtime/OneLine.h"

namespace {

// Opens the key dialog by clicking Label1 in the encryptor window, types or generates a key, and
// checks when that text becomes the program's key. Opening fills the field from
// program.CurrentKey; only Ok carries the text back, so tests that close the dialog or generate
// without Ok expect the old key. Both windows share one program object, and the last test follows
// a confirmed key into the bytes of the next encode.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

class KeyDialog : public testing::Test {
protected:
    KeyDialog()
    {
        Form1 = std::make_unique<tessik::TForm1>(program, messages, tessik::kDeliveredDefaultKey);
        Form2 = std::make_unique<tessik::TForm2>(program, messages);
        Form1->show();
    }
    ~KeyDialog() override
    {
        Form1.reset();
        Form2.reset();
    }

    void clickLabel() { QTest::mouseClick(Form1->Label1, Qt::LeftButton); }
    QString text() const { return Form2->Edit1->text(); }
    // Replaces the field's text. ASCII characters arrive as single key presses, so the field's
    // limit on typing applies to each as it does for a person.
    void type(const QString& keys)
    {
        Form2->Edit1->clear();
        // QTest types ASCII keys only; other letters go in as the input method would put them.
        for (QChar c : keys) {
            if (c.unicode() < 128)
                QTest::keyClick(Form2->Edit1, c.toLatin1());
            else
                Form2->Edit1->insert(QString(c));
        }
    }
    void ok() { QTest::mouseClick(Form2->Button1, Qt::LeftButton); }

    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor program{ui, fakes.services(messages)};
    std::unique_ptr<tessik::TForm1> Form1;
    std::unique_ptr<tessik::TForm2> Form2;
};

TEST_F(KeyDialog, StartsHiddenAndOpensWithTheDefaultKeyInDecimal)
{
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(program.CurrentKey, tessik::kDeliveredDefaultKey);
    clickLabel();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(text(), QStringLiteral("6502211126786525295"));
}

TEST_F(KeyDialog, IsNotModalAndTheEncryptorWindowStaysUsable)
{
    clickLabel();
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_EQ(Form2->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The click on encode reaches the scripted open dialog, whose cancel ends the work at once.
    // The count of 1 proves that the encryptor window still took the click.
    ui.openDialog.cancel();
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    EXPECT_EQ(ui.openDialog.shown, 1);
    EXPECT_TRUE(Form2->isVisible());
}

TEST_F(KeyDialog, ALongNegativeKeyIsShownWholeWhileTypingStopsAtNineteen)
{
    // The lowest 64-bit value takes 20 characters, a sign and 19 digits, one more than can be
    // typed. Cut to 19 it would still be a valid number, and Ok would silently set a different
    // key.
    program.CurrentKey = kMin;
    clickLabel();
    EXPECT_EQ(text(), QStringLiteral("-9223372036854775808"));
    ok();
    EXPECT_EQ(program.CurrentKey, kMin);

    clickLabel();
    // Moves the cursor to the end without a selection, so that Backspace removes one character and
    // not a selected text. That leaves 19 characters, the limit, and both sevens are refused.
    Form2->Edit1->end(false);
    QTest::keyClick(Form2->Edit1, Qt::Key_Backspace);
    QTest::keyClicks(Form2->Edit1, QStringLiteral("77"));
    EXPECT_EQ(text(), QStringLiteral("-922337203685477580"));

    type(QStringLiteral("123456789012345678901234"));
    EXPECT_EQ(text(), QStringLiteral("1234567890123456789"));
}

TEST_F(KeyDialog, ShowingItAgainReplacesTheText)
{
    clickLabel();
    type(QStringLiteral("12"));
    // The dialog is already open here. Clicking again reads the key anew and drops the unconfirmed
    // "12".
    clickLabel();
    EXPECT_EQ(text(), QStringLiteral("6502211126786525295"));
    EXPECT_TRUE(Form2->isVisible());
}

TEST_F(KeyDialog, OkMakesTheTextTheKeyAndHidesTheDialog)
{
    // Leading blanks are skipped and both $ and 0x start a hexadecimal number. Sixteen F digits
    // set all 64 bits, which as a signed value is -1.
    const std::pair<QString, std::int64_t> cases[] = {
        {QStringLiteral("42"), 42},
        {QStringLiteral("  -42"), -42},
        {QStringLiteral("$FF"), 255},
        {QStringLiteral("0xFFFFFFFFFFFFFFFF"), -1},
    };
    for (const auto& [typed, key] : cases) {
        // Ok hides the dialog, so each case has to open it again.
        clickLabel();
        type(typed);
        ok();
        EXPECT_EQ(program.CurrentKey, key) << typed.toStdString();
        EXPECT_FALSE(Form2->isVisible());
    }
    EXPECT_TRUE(messages.errors.empty());
}

TEST_F(KeyDialog, OkWithBadTextShowsTheErrorKeepsTheKeyAndStaysOpen)
{
    // The run time's text without what was typed, which may be a key, and the forms below it.
    const std::string error = "'…' is not a valid integer value.";
    // In turn: digits followed by letters, nothing at all, one more than the highest 64-bit value,
    // letters only, and 17 hexadecimal digits where 16 fit. The two long ones are 19 characters
    // each, so the field does not shorten them before they are checked.
    const QString cases[] = {
        QStringLiteral("123abc"),
        QString(),
        QStringLiteral("9223372036854775808"),
        QStringLiteral("ключ"),
        QStringLiteral("0x5A3C7E91D2B4086F1"),
    };
    for (const QString& typed : cases) {
        SCOPED_TRACE(typed.toStdString());
        // errors holds the run time's line alone, while errorBoxes holds the full text with the
        // accepted forms below it. Both gather entries over the loop and are emptied for each
        // case.
        messages.errors.clear();
        messages.errorBoxes.clear();
        clickLabel();
        type(typed);
        ok();
        EXPECT_EQ(messages.errors, std::vector<std::string>{error});
        EXPECT_EQ(messages.errorBoxes,
                  std::vector<std::string>{error + "\n" + tessik::keyFormsText()});
        EXPECT_EQ(tessik::keyFormsText(),
                  "Ключ — целое число от -9223372036854775808 до 9223372036854775807: десятичное "
                  "(12345, -12345) или шестнадцатеричное до 16 цифр с $ или 0x впереди ($5A3C, "
                  "0x5A3C).");
        EXPECT_EQ(program.CurrentKey, tessik::kDeliveredDefaultKey);
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(text(), typed);
    }
}

TEST_F(KeyDialog, AKeyPastedWithItsLineEndIsTakenAndOneWithALineBreakInsideRefused)
{
    clickLabel();
    const struct {
        const char* pasted;
        const char* text;
        bool refused;
    } cases[] = {{"123456780123456\n", "123456780123456", false},
                 {"0x5A3C7E91\r\n", "0x5A3C7E91", false},
                 {"1234\n5678", "", true},
                 {"\t42", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        messages.messages.clear();
        Form2->Edit1->clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        QTest::keySequence(Form2->Edit1, QKeySequence::Paste);
        QCoreApplication::processEvents();
        EXPECT_EQ(text(), QString::fromUtf8(c.text));
        EXPECT_EQ(messages.messages,
                  c.refused ? std::vector<std::string>{std::string(runtime::kOneLineRefusal)}
                            : std::vector<std::string>{});
    }
    // The key pasted with its line end is the key.
    QGuiApplication::clipboard()->setText(QStringLiteral("123456780123456\n"));
    Form2->Edit1->clear();
    QTest::keySequence(Form2->Edit1, QKeySequence::Paste);
    ok();
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(program.CurrentKey, 123456780123456);
}

TEST_F(KeyDialog, GenerateGivesFifteenDigitsWithoutNineAndKeepsTheKeyUntilOk)
{
    clickLabel();
    QString texts[2];
    for (QString& generated : texts) {
        QTest::mouseClick(Form2->Button_generate, Qt::LeftButton);
        generated = text();
        ASSERT_EQ(generated.size(), 15) << generated.toStdString();
        for (QChar c : generated)
            EXPECT_TRUE(c >= QLatin1Char('0') && c <= QLatin1Char('8')) << generated.toStdString();
        EXPECT_EQ(program.CurrentKey, tessik::kDeliveredDefaultKey);
        EXPECT_TRUE(Form2->isVisible());
    }
    // Fifteen places with nine possible digits allow 9^15 texts, about 2 * 10^14, so two equal
    // ones in a row would point to a generator that repeats itself.
    EXPECT_NE(texts[0], texts[1]);

    ok();
    // Only the second text was in the field when Ok was pressed. Fifteen digits always fit in 64
    // bits, and leading zeros do not change the value.
    EXPECT_EQ(program.CurrentKey, texts[1].toLongLong());
}

TEST_F(KeyDialog, ClosingItKeepsTheKey)
{
    clickLabel();
    type(QStringLiteral("42"));
    Form2->close();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(program.CurrentKey, tessik::kDeliveredDefaultKey);
}

TEST_F(KeyDialog, ClosingTheEncryptorWindowClosesTheDialogToo)
{
    clickLabel();
    Form1->close();
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(KeyDialog, TheKeyTypedAndConfirmedSealsTheNextEncode)
{
    // The "Hello, world!" known answer: key 523436017024415545, ECB blocks 4c85.. 5876.
    testing_support::TempDir dir;
    testing_support::writeFile(dir / "hello.txt", "Hello, world!");
    clickLabel();
    type(QStringLiteral("523436017024415545"));
    ok();
    ui.openDialog.choose(dir / "hello.txt");
    ui.saveDialog.choose(dir / "sealed.txt");
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    // "Hello, w" fills the first block, and "orld!" with three filler bytes the second. The length
    // of 16 is given explicitly so that the string does not depend on finding a terminating zero.
    EXPECT_EQ(testing_support::readFile(dir / "sealed.txt"),
              std::string("\x4c\x85\x71\x50\x19\x83\xfe\x14\x79\xb8\x77\x45\x6e\x8f\x58\x76", 16));
}

} // namespace
