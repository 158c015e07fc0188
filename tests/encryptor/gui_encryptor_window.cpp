// SPDX-License-Identifier: GPL-3.0-or-later
// The encryptor window's encode and decode, driven through its buttons with scripted file dialogs.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "HexTable.h"
#include "TempDir.h"
#include "TessikQtEnvironment.h"
#include "encryptor/Encryptor.h"
#include "encryptor/window/TForm1.h"
#include "shell/ServiceFiles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folderEntries;
using testing_support::readFile;
using testing_support::writeFile;

class EncryptorWindow : public testing::Test {
protected:
    EncryptorWindow()
    {
        fs::create_directories(in);
        fs::create_directories(out);
        startProgram();
    }

    // A fresh run of the program: new key, PadCount 0.
    void startProgram()
    {
        form.reset();
        program = std::make_unique<tessik::Encryptor>(ui, fakes.services(messages));
        form = std::make_unique<tessik::TForm1>(*program, messages, tessik::kDeliveredDefaultKey);
        form->show();
    }

    // The answers must be queued before the click, which runs the whole operation including both
    // dialogs. An answer whose dialog never opens stays queued for the next call.
    void encode(const fs::path& input, const fs::path& output)
    {
        ui.openDialog.choose(input);
        ui.saveDialog.choose(output);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    // The same scripting as encode, with the other button. How many filler bytes are dropped can
    // depend on the encode that ran before in the same program object.
    void decode(const fs::path& input, const fs::path& output)
    {
        ui.openDialog.choose(input);
        ui.saveDialog.choose(output);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    }

    testing_support::TempDir dir;
    const fs::path in = dir / "in";
    const fs::path out = dir / "out";
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    std::unique_ptr<tessik::Encryptor> program;
    std::unique_ptr<tessik::TForm1> form;
};

class RoundTrip : public EncryptorWindow, public testing::WithParamInterface<std::string> {};

TEST_P(RoundTrip, ThirteenByteTextComesBackExactlyAndTheSignatureLandsBesideTheOutput)
{
    const std::string text = GetParam();
    ASSERT_EQ(text.size(), 13u);
    const bool signatureInWorkingFolder = fs::exists("signature.ini");
    writeFile(in / "text.txt", text);

    encode(in / "text.txt", out / "sealed.txt");
    EXPECT_EQ(fs::file_size(out / "sealed.txt"), 16u);
    EXPECT_NE(readFile(out / "sealed.txt").substr(0, 13), text);
    EXPECT_EQ(readFile(out / "signature.ini").size(), 8u);
    EXPECT_EQ(program->padCount(), 3);

    decode(out / "sealed.txt", out / "plain.txt");
    EXPECT_EQ(readFile(out / "plain.txt"), text);

    EXPECT_EQ(folderEntries(in), std::set<std::string>{"text.txt"});
    EXPECT_EQ(folderEntries(out), (std::set<std::string>{"plain.txt", "sealed.txt",
                                                         "sealed.txt.sig", "signature.ini"}));
    EXPECT_EQ(readFile(out / "sealed.txt.sig"), readFile(out / "signature.ini"));
    EXPECT_EQ(fs::exists("signature.ini"), signatureInWorkingFolder);
    EXPECT_EQ(ui.progress.starts, 0) << "small files show no progress display";
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(messages.errors.empty());
}

// The size is counted in bytes, not letters: in the last text the three Cyrillic letters take 6,
// the blank and digit 2, the line end 2 and "ok!" 3, which makes 13.
INSTANTIATE_TEST_SUITE_P(Texts, RoundTrip,
                         testing::Values(std::string("line 1\r\nend\r\n"), // ends with CR LF
                                         std::string("abc\r\ndefg\r\nhi"), // ends mid-line
                                         std::string("Код 1\r\nok!")));

TEST_F(EncryptorWindow, SealsUnderTheCurrentKeyAsTheKnownAnswersSay)
{
    const auto rows = hex_table::readRows(std::string(TEST_DATA_DIR) + "/sealed-files.tsv");
    // Without this an empty table would skip the loop and the test would pass with nothing
    // compared.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        // Column 0 is the key in decimal, 2 the plain bytes in hex, 3 the expected pad count and 4
        // the sealed bytes in hex. Two hex digits make one byte, hence the division.
        SCOPED_TRACE("key " + row[0] + ", " + std::to_string(row[2].size() / 2) + " bytes");
        program->CurrentKey = std::stoll(row[0]);
        writeFile(in / "plain.txt", hex_table::fromHex(row[2]));
        // Each row reuses the same two files and the same program, so an encode must replace the
        // previous output and set the pad count anew.
        encode(in / "plain.txt", out / "sealed.txt");
        EXPECT_EQ(hex_table::toHex(readFile(out / "sealed.txt")), row[4]);
        EXPECT_EQ(program->padCount(), std::stoi(row[3]));
    }
    EXPECT_TRUE(messages.errors.empty());
}

TEST_F(EncryptorWindow, EmptyTextSignsWithTheEncryptorsOwnChainingValue)
{
    writeFile(in / "empty.txt", "");
    encode(in / "empty.txt", out / "sealed.txt");
    // No input means no block, so nothing alters the chaining value and the signature is that
    // starting value itself.
    EXPECT_EQ(fs::file_size(out / "sealed.txt"), 0u);
    const std::string chain(tessik::kEncryptorChain.begin(), tessik::kEncryptorChain.end());
    EXPECT_EQ(readFile(out / "signature.ini"), chain);
    // If the two constants were equal, the check above could not tell which of them the encryptor
    // had used.
    EXPECT_NE(tessik::kEncryptorChain, varnel::kShellChain);
}

TEST_F(EncryptorWindow, DecodeAfterARestartTakesTheBlanksAtTheEndForFiller)
{
    writeFile(in / "text.txt", "abc\r\ndefg\r\nhi");
    encode(in / "text.txt", out / "sealed.txt");
    // The new program object has a pad count of 0, so the decode has only the decrypted text to
    // tell it where the 13 bytes end.
    startProgram();
    EXPECT_EQ(program->padCount(), 0);
    decode(out / "sealed.txt", out / "plain.txt");
    EXPECT_EQ(readFile(out / "plain.txt"), "abc\r\ndefg\r\nhi");
}

TEST_F(EncryptorWindow, TextOfAMultipleOfEightKeepsItsFinalLineEnd)
{
    // A 13-byte encode first, so that PadCount must be set back to 0.
    writeFile(in / "thirteen.txt", "abc\r\ndefg\r\nhi");
    encode(in / "thirteen.txt", out / "thirteen.sealed");
    writeFile(in / "sixteen.txt", "abcdef\r\nghijkl\r\n");
    encode(in / "sixteen.txt", out / "sixteen.sealed");
    EXPECT_EQ(fs::file_size(out / "sixteen.sealed"), 16u);
    EXPECT_EQ(program->padCount(), 0);
    // "abcdef" and "ghijkl" with their line ends fill exactly two blocks. A count of 3 left from
    // the first encode would cut the final CR LF and the letter before it.
    decode(out / "sixteen.sealed", out / "plain.txt");
    EXPECT_EQ(readFile(out / "plain.txt"), "abcdef\r\nghijkl\r\n");
}

TEST_F(EncryptorWindow, TwoEncodesIntoOneFolderLeaveTheSecondSignature)
{
    writeFile(in / "a.txt", "first text\r\n");
    writeFile(in / "b.txt", "second text\r\n");
    encode(in / "a.txt", out / "a.sealed");
    const std::string first = readFile(out / "signature.ini");
    encode(in / "b.txt", out / "b.sealed");
    const std::string second = readFile(out / "signature.ini");

    fs::create_directories(dir / "alone");
    // Sealing the same text into an empty folder gives a signature that nothing earlier could have
    // touched. If it equals the second one, the first left no trace in it.
    encode(in / "b.txt", dir / "alone" / "b.sealed");
    EXPECT_EQ(second, readFile(dir / "alone" / "signature.ini"));
    // Guards the comparison above: if both texts signed alike, a signature left over from the
    // first encode would go unnoticed.
    EXPECT_NE(first, second);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// With cancelOpen false the open dialog gets a file and the save dialog is the one cancelled.
struct CancelCase {
    const char* name;
    bool decode;
    bool cancelOpen;
};

class CancelledDialog : public EncryptorWindow, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledDialog, WritesNothingAndKeepsPadCount)
{
    writeFile(in / "text.txt", "abc\r\ndefg\r\nhi");
    encode(in / "text.txt", out / "sealed.txt");
    ASSERT_EQ(program->padCount(), 3);
    fs::remove(out / "signature.ini");
    const auto before = folderEntries(out);

    if (GetParam().cancelOpen) {
        ui.openDialog.cancel();
    } else {
        ui.openDialog.choose(GetParam().decode ? out / "sealed.txt" : in / "text.txt");
        ui.saveDialog.cancel();
    }
    QTest::mouseClick(GetParam().decode ? form->Button2 : form->Button1, Qt::LeftButton);

    EXPECT_EQ(ui.saveDialog.shown, GetParam().cancelOpen ? 1 : 2)
        << "the save dialog follows the open one";
    EXPECT_EQ(folderEntries(out), before);
    EXPECT_EQ(program->padCount(), 3);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(messages.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, CancelledDialog,
                         testing::Values(CancelCase{"EncodeOpen", false, true},
                                         CancelCase{"EncodeSave", false, false},
                                         CancelCase{"DecodeOpen", true, true},
                                         CancelCase{"DecodeSave", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SameFileCase {
    const char* name;
    bool decode;
    int spelling; // 0 the same name, 1 another spelling, 2 a hard link
};

class SameFile : public EncryptorWindow, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsRefusedAndTheInputStaysWhole)
{
    const std::string text = "my only copy\r\n";
    writeFile(in / "text.txt", text);
    fs::path output = in / "text.txt";
    if (GetParam().spelling == 1) {
        // The path differs as text but leads to the same file, so comparing the two strings would
        // not detect it.
        output = in / ".." / "in" / "." / "text.txt";
    } else if (GetParam().spelling == 2) {
        output = out / "link.txt";
        // A hard link has a different folder and name even once both paths are normalised; only
        // the file's identity on the disk shows that the two are one.
        fs::create_hard_link(in / "text.txt", output);
    }
    GetParam().decode ? decode(in / "text.txt", output) : encode(in / "text.txt", output);

    // The refusal arrives as a plain message and not as an error, so the two recorders are checked
    // separately.
    EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::kSameFileRefusal});
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(readFile(in / "text.txt"), text);
    // The signature goes beside the output, which lies in either folder depending on the case, so
    // both are searched.
    EXPECT_FALSE(fs::exists(in / "signature.ini"));
    EXPECT_FALSE(fs::exists(out / "signature.ini"));
}

INSTANTIATE_TEST_SUITE_P(Names, SameFile,
                         testing::Values(SameFileCase{"EncodeSameName", false, 0},
                                         SameFileCase{"EncodeOtherSpelling", false, 1},
                                         SameFileCase{"EncodeHardLink", false, 2},
                                         SameFileCase{"DecodeSameName", true, 0},
                                         SameFileCase{"DecodeHardLink", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncryptorWindow, EncodeIntoTheSignatureFileIsRefused)
{
    writeFile(in / "text.txt", "text\r\n");
    // An encode writes its signature under this name in the output's folder. An output of the same
    // name would collide with it, and the known old content shows that the refusal came before
    // anything was written.
    writeFile(out / "signature.ini", "OLDSIGN!");
    encode(in / "text.txt", out / "signature.ini");
    EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::kSignatureFileRefusal});
    EXPECT_EQ(readFile(out / "signature.ini"), "OLDSIGN!");
}

TEST_F(EncryptorWindow, ReadOnlyInputIsEncoded)
{
    const std::string text = "read-only\r\ntext";
    writeFile(in / "text.txt", text);
    // permissions() replaces the whole set by default, so this takes the write permission from
    // everyone. The encode may then open its input only for reading.
    fs::permissions(in / "text.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    encode(in / "text.txt", out / "sealed.txt");
    EXPECT_TRUE(messages.errors.empty());
    decode(out / "sealed.txt", out / "plain.txt");
    EXPECT_EQ(readFile(out / "plain.txt"), text);
    EXPECT_EQ(readFile(in / "text.txt"), text);
}

TEST_F(EncryptorWindow, DecodeLeavesAUsersTmpTxtAlone)
{
    writeFile(out / "tmp.txt", "the person's own notes");
    writeFile(in / "text.txt", "abc\r\ndefg\r\nhi");
    encode(in / "text.txt", in / "sealed.txt");
    decode(in / "sealed.txt", out / "plain.txt");
    EXPECT_EQ(readFile(out / "plain.txt"), "abc\r\ndefg\r\nhi");
    EXPECT_EQ(readFile(out / "tmp.txt"), "the person's own notes");
    EXPECT_EQ(folderEntries(out), (std::set<std::string>{"plain.txt", "tmp.txt"}));
}

class LargeWork : public EncryptorWindow, public testing::WithParamInterface<bool> {};

TEST_P(LargeWork, CancelRemovesThePartialOutputAndKeepsTheOldSignature)
{
    const bool decoding = GetParam();
    const std::uint64_t size = tessik::kProgressThreshold + 8;
    writeFile(in / "large.txt", std::string(size, 'a'));
    writeFile(out / "signature.ini", "OLDSIGN!");
    ui.progress.cancel = true;

    decoding ? decode(in / "large.txt", out / "result.txt")
             : encode(in / "large.txt", out / "result.txt");

    EXPECT_EQ(ui.progress.starts, 1);
    EXPECT_EQ(ui.progress.startTotal, size);
    EXPECT_EQ(ui.progress.label,
              decoding ? tessik::kDecodeProgressLabel : tessik::kEncodeProgressLabel);
    EXPECT_GE(ui.progress.reports, 1);
    EXPECT_LT(ui.progress.lastDone, size) << "cancelled before the end";
    EXPECT_FALSE(fs::exists(out / "result.txt"));
    EXPECT_EQ(readFile(out / "signature.ini"), "OLDSIGN!");
    EXPECT_EQ(folderEntries(out), std::set<std::string>{"signature.ini"});
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(messages.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Directions, LargeWork, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Decode" : "Encode"; });

TEST_F(EncryptorWindow, FailuresShowTheErrorAndLeaveNoHalfWrittenOutput)
{
    writeFile(in / "text.txt", "abc\r\ndefg\r\nhi");

    // The input does not exist: the error comes before the save dialog.
    encode(in / "missing.txt", out / "never.txt");
    EXPECT_EQ(ui.saveDialog.shown, 0);
    ui.saveDialog.answers.clear();

    // The signature cannot be written after the data: the output goes as well.
    fs::create_directories(out / "signature.ini");
    encode(in / "text.txt", out / "sealed.txt");
    EXPECT_FALSE(fs::exists(out / "sealed.txt"));

    // The output cannot be created: what stands under that name stays.
    fs::create_directories(out / "folder.txt");
    encode(in / "text.txt", out / "folder.txt");
    EXPECT_TRUE(fs::is_directory(out / "folder.txt"));

    EXPECT_EQ(messages.errors, (std::vector<std::string>{"File not found.", "File access denied.",
                                                         "File access denied."}));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(folderEntries(out), (std::set<std::string>{"folder.txt", "signature.ini"}));
}

TEST_F(EncryptorWindow, ExitClosesTheWindow)
{
    ASSERT_TRUE(form->isVisible());
    QTest::mouseClick(form->Button_Exit, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
