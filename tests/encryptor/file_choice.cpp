// SPDX-License-Identifier: GPL-3.0-or-later
// Which command a file given to the window is for, the name suggested for the output, and the
// file chosen in advance taken once by its own command.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "TempDir.h"
#include "encryptor/Encryptor.h"
#include "encryptor/FileChoice.h"
#include "encryptor/WindowTexts.h"

namespace {

namespace fs = std::filesystem;
using tessik::Command;
using testing_support::writeFile;

// A file sealed by the encryptor itself, with its signature beside it.
void sealInto(const fs::path& text, const fs::path& sealed, const std::string& bytes)
{
    writeFile(text, bytes);
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor encryptor(ui, fakes.services(messages));
    encryptor.CurrentKey = 0x1234567890ABCDEF;
    ui.openDialog.choose(text);
    ui.saveDialog.choose(sealed);
    encryptor.encode();
    ASSERT_EQ(encryptor.lastOutput(), sealed);
}

TEST(CommandForFile, DecodesOnlyASealedFileWithItsSignatureBeside)
{
    testing_support::TempDir dir;
    sealInto(dir / "notes.txt", dir / "notes.txt.enc", "Привет, мир!\nВторая строка\n");
    // Eight bytes of text beside the signature: a text, for all that its size fits.
    writeFile(dir / "eight.txt", "12345678");
    writeFile(dir / "empty", "");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "notes.txt.enc", dir / "link.enc");
    fs::create_directory(dir / "alone");
    fs::copy_file(dir / "notes.txt.enc", dir / "alone" / "notes.txt.enc");
    fs::create_directory(dir / "odd");
    fs::copy_file(dir / "signature.ini", dir / "odd" / "signature.ini");
    writeFile(dir / "odd" / "cut.enc", std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    writeFile(dir / "odd" / "binary.enc", std::string("\x00\x9f\x01\x02\x03\x04\x05\x06", 8));
    writeFile(dir / "odd" / "bad-utf8.txt", std::string("abc\xc3(abcd", 8));
    // Its own signature alone beside it.
    fs::create_directory(dir / "own");
    fs::copy_file(dir / "notes.txt.enc", dir / "own" / "notes.txt.enc");
    fs::copy_file(dir / "notes.txt.enc.sig", dir / "own" / "notes.txt.enc.sig");

    const struct {
        fs::path file;
        Command command;
    } cases[] = {
        {dir / "notes.txt.enc", Command::Decode},
        {dir / "notes.txt", Command::Encode},
        {dir / "eight.txt", Command::Encode},
        {dir / "empty", Command::Encode},
        {dir / "folder", Command::Encode},
        {dir / "missing", Command::Encode},
        // Never read through a link.
        {dir / "link.enc", Command::Encode},
        // No signature beside it: nothing says it is sealed.
        {dir / "alone" / "notes.txt.enc", Command::Encode},
        {dir / "signature.ini", Command::Encode},
        {dir / "own" / "notes.txt.enc", Command::Decode},
        {dir / "own" / "notes.txt.enc.sig", Command::Encode},
        {dir / "odd" / "cut.enc", Command::Encode},
        {dir / "odd" / "binary.enc", Command::Decode},
        {dir / "odd" / "bad-utf8.txt", Command::Decode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(tessik::commandForFile(c.file), c.command);
    }
}

TEST(SuggestedOutput, NamesTheSealedFileAndAFreeNameForTheDecodedText)
{
    testing_support::TempDir dir;
    // With taken.txt and "taken (1).txt" both present, the first free name is "taken (2).txt".
    writeFile(dir / "taken.txt", "x");
    writeFile(dir / "taken (1).txt", "x");
    writeFile(dir / "plain", "x");
    // Encoding appends .enc even to a name that has it; decoding takes it off and numbers the name
    // before its extension if it is taken. Without .enc to remove, as in sealed.bin, the name
    // would equal the input, so it is numbered although no such file exists here.
    const struct {
        fs::path input;
        Command command;
        fs::path output;
    } cases[] = {
        {dir / "notes.txt", Command::Encode, dir / "notes.txt.enc"},
        {dir / "notes.txt.enc", Command::Encode, dir / "notes.txt.enc.enc"},
        {dir / "notes.txt.enc", Command::Decode, dir / "notes.txt"},
        {dir / "taken.txt.enc", Command::Decode, dir / "taken (2).txt"},
        {dir / "sealed.bin", Command::Decode, dir / "sealed (1).bin"},
        {dir / "plain.enc", Command::Decode, dir / "plain (1)"},
        {"relative.txt.enc", Command::Decode, "relative.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.string());
        EXPECT_EQ(tessik::suggestedOutput(c.input, c.command), c.output);
    }
}

TEST(FileChoice, TheFileChosenInAdvanceGoesOnceToItsOwnCommand)
{
    tessik::FileChoice choice;
    EXPECT_EQ(choice.suggestion(), fs::path());
    choice.preselect("/tmp/notes.txt.enc", Command::Decode);

    // Beginning the other command must not use up the choice, which is still there for Decode
    // below.
    choice.begin(Command::Encode);
    EXPECT_EQ(choice.takePreselected(), std::nullopt) << "not for the other command";
    choice.begin(Command::Decode);
    EXPECT_EQ(choice.takePreselected(), fs::path("/tmp/notes.txt.enc"));
    EXPECT_EQ(choice.takePreselected(), std::nullopt) << "only once";
    EXPECT_FALSE(choice.preselected());

    // The suggestion comes from both the chosen input and the command begun: notes.txt under
    // Encode gives notes.txt.enc in the same folder.
    choice.chosenInput("/tmp/x/notes.txt");
    choice.begin(Command::Encode);
    EXPECT_EQ(choice.suggestion(), fs::path("/tmp/x/notes.txt.enc"));
}

TEST(WindowTexts, NameTheFilesRelativeToTheWorkingFolder)
{
    const fs::path here = fs::current_path();
    const struct {
        std::function<std::string()> text;
        std::string expected;
    } cases[] = {
        {[&] { return tessik::doneText(Command::Encode, here / "out" / "notes.txt.enc"); },
         "Готово: файл закодирован в out/notes.txt.enc, подпись — в out/notes.txt.enc.sig и "
         "out/signature.ini."},
        {[&] { return tessik::doneText(Command::Decode, "/nowhere/notes.txt"); },
         "Готово: файл раскодирован в /nowhere/notes.txt, подписи не было."},
        {[&] {
             return tessik::doneText(Command::Decode, here / "notes.txt",
                                     tessik::Encryptor::SignatureUse{here / "notes.enc.sig", true});
         },
         "Готово: файл раскодирован в notes.txt, текст совпал с подписью notes.enc.sig."},
        {[&] {
             return tessik::doneText(
                 Command::Decode, here / "notes.txt",
                 tessik::Encryptor::SignatureUse{here / "signature.ini", false});
         },
         "Готово: файл раскодирован в notes.txt, хотя текст не совпал с подписью signature.ini."},
        {[&] { return tessik::chosenText(Command::Encode, here / "notes.txt"); },
         "Выбран файл notes.txt: нажмите «Закодировать»."},
        {[&] { return tessik::chosenText(Command::Decode, "/nowhere/notes.txt.enc"); },
         "Выбран файл /nowhere/notes.txt.enc: нажмите «Раскодировать»."},
        {[&] { return tessik::keptDefaultText("/home/u/.config/tessik/settings.ini"); },
         "Ключ сохранён как ключ по умолчанию: он будет действовать и при следующих запусках.\n"
         "Файл: /home/u/.config/tessik/settings.ini (читать его можете только вы)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text(), c.expected);
}

} // namespace
