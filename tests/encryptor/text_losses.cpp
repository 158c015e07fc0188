// SPDX-License-Identifier: GPL-3.0-or-later
// What the encryptor says before and after the work: a text that would not come back whole is
// named before encoding, with the question whether to go on; a decode whose text does not match
// the signature beside the sealed file asks before anything is written; one without a signature
// says that it could not check. The refusals come before any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "TempDir.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "encryptor/Encryptor.h"
#include "encryptor/TextCheck.h"
#include "runtime/BinaryFile.h"

namespace {

namespace fs = std::filesystem;
using tessik::TextLoss;
using testing_support::readFile;
using testing_support::writeFile;
using Outcome = tessik::Encryptor::Outcome;

// Feeds the bytes in two pieces, split at cut, so that the check has to carry its state from one
// feed to the next. The cut may be anything from 0 to bytes.size(), and at either end one piece is
// empty. A larger cut would make the unsigned length of the second piece wrap round.
std::vector<TextLoss> check(const std::string& bytes, std::size_t cut)
{
    tessik::TextCheck c;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    c.feed(data, cut);
    c.feed(data + cut, bytes.size() - cut);
    return c.finish();
}

// Runs each text through check() at every possible cut. The result must not depend on where a
// reader's buffer happens to end: a CR LF split between its two bytes is still a line end, and a
// four-byte character split after its second byte is still sound UTF-8.
TEST(TextCheck, NamesEveryReasonADecodeWouldNotGiveTheTextBackWherePiecesAreCut)
{
    using L = TextLoss;
    const std::string ascii = "0123456789abcdefghij"; // longer than the eight-byte steps
    // The losses are compared as vectors, so their order counts. It is a fixed order, not the
    // order of appearance: in "all at once" the CR stands before the NUL, yet NulByte is expected
    // before LoneCr. Texts that hold a NUL are built with a length, as the plain constructor would
    // stop at it. The literal with \x80 is split in two because a "b" right after it would be read
    // as another hex digit.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<TextLoss> losses;
    } cases[] = {
        {"empty", "", {}},
        {"LF lines", ascii + "\n" + ascii + "\n", {}},
        {"CR LF lines", ascii + "\r\n" + ascii, {}},
        {"Russian UTF-8", "Съешь же ещё этих мягких булок\r\n", {}},
        {"four-byte UTF-8", "smile \xF0\x9F\x98\x80!", {}},
        {"blanks before a line end", "ab  \ncd  \r\n", {}},
        {"0x1A", ascii + "\x1A" + ascii, {L::EndOfTextByte}},
        {"NUL", ascii + std::string(1, '\0') + "x", {L::NulByte}},
        {"UTF-16 with its mark", std::string("\xFF\xFEП\0р\0", 8), {L::NulByte, L::NotUtf8}},
        {"lone CR inside", ascii + "\r" + ascii, {L::LoneCr}},
        {"CR CR LF", "a\r\r\nb", {L::LoneCr}},
        {"CR at the very end", ascii + "\r", {L::LoneCr}},
        {"one blank at the end", ascii + " ", {L::TrailingBlank}},
        {"only blanks", "        ", {L::TrailingBlank}},
        {"Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", {L::NotUtf8}},
        {"a cut-off sequence at the end", ascii + "\xD0", {L::NotUtf8}},
        {"an overlong form", "\xC0\xAF", {L::NotUtf8}},
        {"a surrogate", "\xED\xA0\x80", {L::NotUtf8}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {L::NotUtf8}},
        {"a lone continuation byte",
         "a\x80"
         "b",
         {L::NotUtf8}},
        {"all at once",
         std::string("\x1A\r\0\xFF ", 5),
         {L::EndOfTextByte, L::NulByte, L::LoneCr, L::TrailingBlank, L::NotUtf8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The upper bound is included, so n bytes give n + 1 runs, and the empty text still gets
        // one run with two empty pieces.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
            ASSERT_EQ(check(c.bytes, cut), c.losses) << "cut at " << cut;
    }
}

// Holds the check against the cipher itself. The table above states which losses are expected,
// while this test looks for a text that the check lets through and that sealing and unsealing then
// change.
TEST(TextCheck, WhatItDoesNotNameComesBackWholeInALaterRun)
{
    // Short texts drawn from the bytes that matter (line ends, 0x1A, NUL, blanks, the parts of
    // UTF-8 sequences and bytes that are none): every one that the check passes is sealed and
    // given back, the filler count unknown, byte for byte.
    // Pieces that come back whole, drawn often, and those that do not, drawn seldom.
    const std::vector<std::string> whole = {"a", "b", " ", "\n", "\r\n", "Я", "\xF0\x9F\x98\x80"};
    // A piece from this list does not always spoil the text. "\r" followed by "\n" makes a line
    // end, and 0xD0 followed by 0x80 makes a valid two-byte character. That is why check() decides
    // below whether a text counts, and not the list its pieces came from.
    const std::vector<std::string> lost = {"\r",   "\x1A", std::string(1, '\0'),
                                           "\xFF", "\xD0", "\x80"};
    // The fixed seed and the plain remainders keep the texts the same on every run and platform,
    // so a failure can be repeated. The standard fixes the numbers of mt19937 but not those of the
    // library's distributions.
    std::mt19937 draw(20);
    testing_support::TempDir dir;
    const std::int64_t key = 987654321012345;
    int passed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t n = draw() % 40; n > 0; --n) {
            // About one piece in sixteen is a harmful one. With up to 39 pieces in a text, roughly
            // a third of the 3000 texts still pass the check, well above the minimum asked for at
            // the end.
            const auto& from = draw() % 16 == 0 ? lost : whole;
            text += from[draw() % from.size()];
        }
        if (!check(text, 0).empty())
            continue;
        ++passed;
        writeFile(dir / "text", text);
        runtime::BinaryFile input = runtime::BinaryFile::openRead(dir / "text");
        cipher::seal(key, tessik::kEncryptorChain, input, dir / "sealed", dir / "signature");
        runtime::BinaryFile sealed = runtime::BinaryFile::openRead(dir / "sealed");
        // The callback answers that the filler count is unknown, as it is for a run that did not
        // seal the file. The unsealing then has to find the end of the text by itself, which is
        // the hardest case for blanks near the end.
        cipher::unsealText(
            key, tessik::kEncryptorChain, sealed, dir / "back",
            [](const cipher::Block&) { return cipher::TextRestore::kUnknownFiller; });
        ASSERT_EQ(readFile(dir / "back"), text);
    }
    // Without this the test would also succeed if the check named a loss in every text, since then
    // nothing would be sealed or compared.
    EXPECT_GT(passed, 500) << "too few texts passed the check to show anything";
}

// Runs the real encode and decode commands on real files, with scripted dialogs and answers in
// place of a user. The order of the members matters: the folders are built from dir, and the
// encryptor is built from ui, fakes and messages, so it has to come after them.
class Commands : public testing::Test {
protected:
    Commands()
    {
        fs::create_directories(in);
        fs::create_directories(out);
        // This key differs from the delivered one, so the question about the public key does not
        // come up unless a test sets that key itself.
        encryptor.CurrentKey = 123456780123456;
    }

    // Scripts one answer for each of the two dialogs and then runs the command. When the command
    // stops before a dialog is shown, that answer is left unused, and the test has to clear it
    // before the next command.
    Outcome encode(const fs::path& from, const fs::path& to)
    {
        ui.openDialog.choose(from);
        ui.saveDialog.choose(to);
        return encryptor.encode();
    }
    Outcome decode(const fs::path& from, const fs::path& to)
    {
        ui.openDialog.choose(from);
        ui.saveDialog.choose(to);
        return encryptor.decode();
    }
    // A set, so that a folder can be compared with a list of expected names whatever order the
    // system lists them in.
    static std::set<std::string> names(const fs::path& folder)
    {
        return testing_support::folderEntries(folder);
    }

    testing_support::TempDir dir;
    const fs::path in = dir / "in";
    const fs::path out = dir / "out";
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor encryptor{ui, fakes.services(messages)};
};

// Reading as text is a different question from coming back whole. A lone CR or blanks at the end
// are losses for an encode, yet a text with them still reads as text. NUL, 0x1A, other control
// bytes and broken UTF-8 do not.
TEST(TextCheck, TellsATextFromWhatAWrongKeyDeciphers)
{
    const struct {
        const char* name;
        std::string bytes;
        // The last two rows of the table have the same bytes and differ in this flag alone. A text
        // that ends in 0xD0 is broken, but a start that ends there may have been cut in the middle
        // of a character, so it has to be accepted.
        bool whole; // the text as a whole, or its start only
        bool text;
    } cases[] = {
        {"empty", "", true, true},
        {"lines", "Первая строка\nвторая\r\n\tтретья", true, true},
        {"the filler", "text    ", true, true},
        {"a lone CR", "a\rb", true, true},
        {"NUL", std::string("ab\0cdefghij", 11), true, false},
        {"0x1A", "abcdefgh\x1Aijk", true, false},
        {"a control byte among ASCII", "abcdefgh\x01ijklmnop", true, false},
        {"ESC", "abc\x1B[0m", true, false},
        {"DEL", "abcdefghijklmno\x7F", true, false},
        {"Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", true, false},
        {"a character cut at the end", "abc\xD0", true, false},
        {"a start cut inside a character", "abc\xD0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            tessik::TextCheck check;
            const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
            check.feed(data, cut);
            check.feed(data + cut, c.bytes.size() - cut);
            // The answer is asked for without a call of finish(), so it has to take account of a
            // sequence still open after the last feed.
            ASSERT_EQ(check.readsAsText(c.whole), c.text) << "cut at " << cut;
        }
    }
}

// Follows one text with three losses through a refusal, an encode that goes on, and two decodes
// that differ only in what the encryptor knows about the filler.
TEST_F(Commands, ATextThatWouldNotComeBackIsNamedBeforeTheOutputIsAskedFor)
{
    writeFile(in / "text.txt", std::string("a\rb\0c ", 6));
    ui.answers = {false};
    EXPECT_EQ(encode(in / "text.txt", out / "sealed"), Outcome::NotWritten);
    ASSERT_EQ(ui.questions.size(), 1u);
    const std::string& question = ui.questions.front();
    for (const TextLoss loss : {TextLoss::NulByte, TextLoss::LoneCr, TextLoss::TrailingBlank})
        EXPECT_NE(question.find(tessik::lossText(loss)), std::string::npos)
            << tessik::lossText(loss);
    // The question lists only what was found. This text has no 0x1A, so naming that byte as well
    // would be a false alarm.
    EXPECT_EQ(question.find(tessik::lossText(TextLoss::EndOfTextByte)), std::string::npos);
    EXPECT_NE(question.find("text.txt"), std::string::npos);
    EXPECT_EQ(ui.saveDialog.shown, 0) << "asked before the output";
    EXPECT_TRUE(fs::is_empty(out));
    // The refused encode never came to the save dialog, so the answer scripted for it is still
    // waiting and could be taken by a later command as its output.
    ui.saveDialog.answers.clear();

    // Going on encodes it; what comes back is what the text mode keeps.
    ui.answers = {true};
    EXPECT_EQ(encode(in / "text.txt", out / "sealed"), Outcome::Written);
    EXPECT_EQ(decode(out / "sealed", out / "back.txt"), Outcome::Written);
    // The six bytes come back as five: the lone CR is gone, the NUL in the middle stays, and so
    // does the blank at the end.
    EXPECT_EQ(readFile(out / "back.txt"), std::string("ab\0c ", 5))
        << "the filler count of this run's encode keeps the text's own blank";
    // A second encryptor stands for a later start of the program. It has the same key but not the
    // filler count of the first one. Filler and the text's own blanks look alike at the end, so
    // all of them are dropped, and four bytes are left.
    tessik::Encryptor later(ui, fakes.services(messages));
    later.CurrentKey = encryptor.CurrentKey;
    ui.openDialog.choose(out / "sealed");
    ui.saveDialog.choose(out / "later.txt");
    EXPECT_EQ(later.decode(), Outcome::Written);
    EXPECT_EQ(readFile(out / "later.txt"), std::string("ab\0c", 4)) << "a later run cannot tell";
    EXPECT_TRUE(messages.messages.empty());
}

// Two encodes come before the first decode, so the count last remembered belongs to the other
// file. Used on the first file it would take 5 bytes off the 8 and leave "ab\n" instead of
// "ab\ncd".
TEST_F(Commands, ADecodeUsesThisRunsFillerCountOnlyForTheTextOfThatEncode)
{
    // The filler brings a text up to a multiple of eight bytes: 5 bytes need 3 more to make 8, and
    // 11 bytes need 5 more to make 16.
    writeFile(in / "first.txt", "ab\ncd");       // 3 filler bytes
    writeFile(in / "second.txt", "1234567890a"); // 5
    ASSERT_EQ(encode(in / "first.txt", out / "first"), Outcome::Written);
    fs::create_directories(dir / "other");
    // The second file goes to a folder of its own, so that its signature.ini does not replace the
    // one beside the first.
    ASSERT_EQ(encode(in / "second.txt", dir / "other" / "second"), Outcome::Written);
    EXPECT_EQ(encryptor.padCount(), 5);
    EXPECT_EQ(decode(out / "first", out / "first.txt"), Outcome::Written);
    EXPECT_EQ(readFile(out / "first.txt"), "ab\ncd");
    EXPECT_EQ(decode(dir / "other" / "second", out / "second.txt"), Outcome::Written);
    EXPECT_EQ(readFile(out / "second.txt"), "1234567890a");
    EXPECT_TRUE(ui.questions.empty());
}

// Three different causes lead to the same question: a wrong key, a signature that belongs to
// another file, and a changed sealed file. The decode can't tell them apart, so the cases check
// the wording, the files compared and the state of the output after either answer.
TEST_F(Commands, ADecodeThatDoesNotMatchTheSignatureAsksBeforeItWritesAnything)
{
    writeFile(in / "a.txt", "the first text\n");
    writeFile(in / "b.txt", "the second text\n");
    ASSERT_EQ(encode(in / "a.txt", out / "a.sealed"), Outcome::Written);
    const std::string older = "an older file of that name\n";
    const std::int64_t right = encryptor.CurrentKey;

    enum class Fault { WrongKey, ForeignSignature, Damaged };
    const struct {
        const char* name;
        Fault fault;
        bool goOn;
    } cases[] = {
        {"wrong key, write nothing", Fault::WrongKey, false},
        {"wrong key, go on", Fault::WrongKey, true},
        {"signature of another file, write nothing", Fault::ForeignSignature, false},
        {"a damaged block, write nothing", Fault::Damaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        encryptor.CurrentKey = right;
        // Seals again for each case under the right key. This restores the sealed file and both
        // signatures, which the case before may have damaged, removed or replaced.
        ASSERT_EQ(encode(in / "a.txt", out / "a.sealed"), Outcome::Written);
        // The right key is an even number, so adding 1 would change its lowest bit alone. Adding 2
        // changes the bit above it.
        if (c.fault == Fault::WrongKey)
            encryptor.CurrentKey = right + 2; // not only a parity bit
        // Without its own signature the file is checked against the folder's, which the next
        // encode into the folder replaced.
        if (c.fault == Fault::ForeignSignature) {
            ASSERT_EQ(encode(in / "b.txt", out / "b.sealed"), Outcome::Written);
            fs::remove(out / "a.sealed.sig");
        }
        if (c.fault == Fault::Damaged) {
            std::string sealed = readFile(out / "a.sealed");
            // Byte 9 lies in the second block of eight, and the 15 bytes of text with 1 of filler
            // make two blocks. XOR with a value other than zero changes the byte whatever it was,
            // and the length of the file stays the same.
            sealed[9] = static_cast<char>(sealed[9] ^ 0x40);
            writeFile(out / "a.sealed", sealed);
        }
        // Gives the output an older content, so that a refusal can be told from a write by reading
        // the file. The questions and answers are set only after the encodes above, so that they
        // belong to the decode alone.
        writeFile(out / "back.txt", older);
        ui.questions.clear();
        ui.answers = {c.goOn};
        EXPECT_EQ(decode(out / "a.sealed", out / "back.txt"),
                  c.goOn ? Outcome::Written : Outcome::NotWritten);
        ASSERT_EQ(ui.questions.size(), 1u);
        // The signatures in the order in which they are tried: the file's own first, then the
        // folder's. With its own signature removed, only the folder's is left to name in the
        // question.
        const std::vector<fs::path> compared =
            c.fault == Fault::ForeignSignature
                ? std::vector<fs::path>{out / "signature.ini"}
                : std::vector<fs::path>{out / "a.sealed.sig", out / "signature.ini"};
        EXPECT_EQ(ui.questions.front(),
                  tessik::signatureMismatchQuestion(out / "a.sealed", compared));
        // A refused decode leaves no result behind. The third case shows this best: it is refused
        // right after one that went on and had set a result.
        ASSERT_TRUE(c.goOn == encryptor.lastSignature().has_value());
        if (c.goOn) {
            EXPECT_EQ(encryptor.lastSignature()->file, compared.front());
            EXPECT_FALSE(encryptor.lastSignature()->matched);
        }
        // Both sides are truth values: the older content has to be there after a refusal and gone
        // after going on.
        EXPECT_EQ(readFile(out / "back.txt") == older, !c.goOn);
        for (const std::string& name : names(out))
            EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
    }
    EXPECT_TRUE(ui.notices.empty());
    EXPECT_TRUE(messages.errors.empty());
}

// The question about the delivered key comes before the dialogs and is remembered only once it is
// answered with yes. After the refusal the next encode asks again, which makes two questions, and
// the encode after that asks nothing.
TEST_F(Commands, TheFirstEncodeOfARunUnderTheDeliveredKeyAsksAndADecodeNever)
{
    writeFile(in / "a.txt", "text\n");
    encryptor.CurrentKey = tessik::kDeliveredDefaultKey;
    ui.publicKeyAnswer = false;
    EXPECT_EQ(encode(in / "a.txt", out / "a.sealed"), Outcome::NotWritten);
    EXPECT_EQ(ui.publicKeyQuestions, 1);
    EXPECT_EQ(ui.openDialog.shown, 0) << "asked before any file";
    EXPECT_TRUE(names(out).empty());

    // The refusal came before both dialogs, so two unused answers are waiting, not just one.
    ui.openDialog.answers.clear();
    ui.saveDialog.answers.clear();
    ui.publicKeyAnswer = true;
    EXPECT_EQ(encode(in / "a.txt", out / "a.sealed"), Outcome::Written);
    EXPECT_EQ(encode(in / "a.txt", out / "b.sealed"), Outcome::Written);
    EXPECT_EQ(ui.publicKeyQuestions, 2) << "once answered, not asked again in the run";
    EXPECT_EQ(decode(out / "a.sealed", out / "a.txt"), Outcome::Written);
    EXPECT_EQ(ui.publicKeyQuestions, 2);

    // A decode of a later run under that key asks nothing either; an encode under another key
    // never asks.
    testing_support::FakeEncryptorUi later;
    // A separate window and separate services, so that the count of questions starts at zero and
    // nothing answered in the first run can carry over.
    testing_support::FakeEncryptorServices laterFakes;
    tessik::Encryptor next(later, laterFakes.services(messages));
    next.CurrentKey = tessik::kDeliveredDefaultKey;
    later.openDialog.choose(out / "a.sealed");
    later.saveDialog.choose(out / "again.txt");
    EXPECT_EQ(next.decode(), Outcome::Written);
    next.CurrentKey = 0x0123456789ABCDEF;
    later.openDialog.choose(in / "a.txt");
    later.saveDialog.choose(out / "c.sealed");
    EXPECT_EQ(next.encode(), Outcome::Written);
    EXPECT_EQ(later.publicKeyQuestions, 0);
}

// Each encode writes a signature beside its sealed file and also replaces the folder's
// signature.ini. After two encodes that file fits only the second text, so one.enc can match only
// if its own signature is tried first.
TEST_F(Commands, EveryFileOfAFolderDecodesAgainstItsOwnSignature)
{
    writeFile(in / "one.txt", "the first text\n");
    writeFile(in / "two.txt", "the second text\n");
    ASSERT_EQ(encode(in / "one.txt", out / "one.enc"), Outcome::Written);
    // Kept from before the second encode, to show below that sealing another file into the folder
    // leaves this signature as it was.
    const std::string oneSignature = readFile(out / "one.enc.sig");
    ASSERT_EQ(encode(in / "two.txt", out / "two.enc"), Outcome::Written);
    // The folder's signature is the last encode's, byte for byte its own signature.
    EXPECT_EQ(readFile(out / "signature.ini"), readFile(out / "two.enc.sig"));
    EXPECT_EQ(readFile(out / "one.enc.sig"), oneSignature);
    EXPECT_NE(oneSignature, readFile(out / "two.enc.sig"));
    EXPECT_EQ(names(out), (std::set<std::string>{"one.enc", "one.enc.sig", "two.enc", "two.enc.sig",
                                                 "signature.ini"}));

    const struct {
        const char* sealed;
        const char* plain;
        const char* text;
        fs::path signature;
    } cases[] = {
        {"one.enc", "one.txt", "the first text\n", out / "one.enc.sig"},
        {"two.enc", "two.txt", "the second text\n", out / "two.enc.sig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sealed);
        EXPECT_EQ(decode(out / c.sealed, dir / c.plain), Outcome::Written);
        EXPECT_EQ(readFile(dir / c.plain), c.text);
        ASSERT_TRUE(encryptor.lastSignature().has_value());
        EXPECT_EQ(encryptor.lastSignature()->file, c.signature);
        EXPECT_TRUE(encryptor.lastSignature()->matched);
    }
    // A file without its own signature is checked against the folder's.
    fs::remove(out / "two.enc.sig");
    // This still matches because two.enc was the last file sealed here, so signature.ini holds the
    // same bytes as the signature just removed.
    EXPECT_EQ(decode(out / "two.enc", dir / "again.txt"), Outcome::Written);
    ASSERT_TRUE(encryptor.lastSignature().has_value());
    EXPECT_EQ(encryptor.lastSignature()->file, out / "signature.ini");
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(ui.notices.empty());
}

// With no signature to compare, the decode judges by the deciphered text itself: if it does not
// read as text, it asks first. A right key is let through without a question.
TEST_F(Commands, AWrongKeyWithoutASignatureIsAskedAboutBeforeAnythingIsWritten)
{
    writeFile(in / "a.txt", "Первая строка\nвторая\n");
    // A text that begins with 0x1A gives back nothing: the start alone shows that it is no text.
    writeFile(in / "eot.txt", std::string("\x1A") + "the rest of it\n");
    ui.unscriptedAnswer = true; // the encode of eot.txt asks about its 0x1A
    ASSERT_EQ(encode(in / "a.txt", out / "a.sealed"), Outcome::Written);
    ASSERT_EQ(encode(in / "eot.txt", out / "eot.sealed"), Outcome::Written);
    // A file that was never sealed.
    writeFile(out / "never.sealed", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    // The folder's signature has to go too, because a file without its own is checked against that
    // one.
    for (const char* name : {"a.sealed.sig", "eot.sealed.sig", "signature.ini"})
        fs::remove(out / name);
    const std::int64_t right = encryptor.CurrentKey;
    const std::string older = "an older file of that name\n";

    // The rows cover outputs that exist and outputs that do not, since a refusal must neither
    // create a file nor touch an old one. The file never sealed is 16 bytes long, a multiple of
    // eight, so its length alone does not give it away.
    const struct {
        const char* name;
        const char* sealed;
        std::int64_t key;
        bool existing; // the output is there already
        bool goOn;     // the answer to the question
        bool asked;
    } cases[] = {
        {"a wrong key onto a new output", "a.sealed", right + 2, false, false, true},
        {"a wrong key onto an existing output", "a.sealed", right + 2, true, false, true},
        {"a wrong key, written all the same", "a.sealed", right + 2, true, true, true},
        {"a text that ends at once", "eot.sealed", right, true, false, true},
        {"a file never sealed", "never.sealed", right, false, false, true},
        {"the right key", "a.sealed", right, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(out / "back.txt");
        if (c.existing)
            writeFile(out / "back.txt", older);
        encryptor.CurrentKey = c.key;
        ui.questions.clear();
        ui.answers = {c.goOn};
        // Something is written when no question came up or when it was answered with yes. For the
        // right key the scripted answer is no, but as nobody asks, the text is written.
        const bool written = !c.asked || c.goOn;
        EXPECT_EQ(decode(out / c.sealed, out / "back.txt"),
                  written ? Outcome::Written : Outcome::NotWritten);
        if (c.asked) {
            EXPECT_EQ(ui.questions,
                      std::vector<std::string>{tessik::notTextQuestion(out / c.sealed)});
        } else {
            EXPECT_TRUE(ui.questions.empty());
            EXPECT_EQ(readFile(out / "back.txt"), "Первая строка\nвторая\n");
        }
        if (!written) {
            EXPECT_EQ(fs::exists(out / "back.txt"), c.existing);
            if (c.existing) {
                EXPECT_EQ(readFile(out / "back.txt"), older);
            }
        } else if (c.asked) {
            EXPECT_NE(readFile(out / "back.txt"), older);
        }
        for (const std::string& name : names(out))
            EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
    }
}

// No usable signature is no reason to stop: the decode writes the text and gives one notice. A
// signature of seven or nine bytes counts as unreadable. If both files are unreadable, the notice
// names the file's own, the one tried first.
TEST_F(Commands, ADecodeWithoutASignatureSaysItCouldNotCheck)
{
    writeFile(in / "a.txt", "text\n");
    ASSERT_EQ(encode(in / "a.txt", out / "a.sealed"), Outcome::Written);
    const struct {
        const char* name;
        std::string signature; // empty: none
        std::string notice;
        std::string own; // the file's own signature; empty: none
    } cases[] = {
        {"none", "", tessik::noSignatureNotice(out / "a.sealed"), ""},
        {"seven bytes", "1234567", tessik::unreadableSignatureNotice(out / "signature.ini"), ""},
        {"nine bytes", "123456789", tessik::unreadableSignatureNotice(out / "signature.ini"), ""},
        {"an own signature of seven bytes", "",
         tessik::unreadableSignatureNotice(out / "a.sealed.sig"), "1234567"},
        {"both no signature", "123456789", tessik::unreadableSignatureNotice(out / "a.sealed.sig"),
         "123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the encode or the case before left behind, so that each case starts without
        // any signature. Removing a file that is not there is no error.
        fs::remove(out / "signature.ini");
        fs::remove(out / "a.sealed.sig");
        if (!c.signature.empty())
            writeFile(out / "signature.ini", c.signature);
        if (!c.own.empty())
            writeFile(out / "a.sealed.sig", c.own);
        ui.notices.clear();
        EXPECT_EQ(decode(out / "a.sealed", out / "back.txt"), Outcome::Written);
        EXPECT_EQ(ui.notices, std::vector<std::string>{c.notice});
        EXPECT_EQ(readFile(out / "back.txt"), "text\n");
        EXPECT_TRUE(ui.questions.empty());
    }
}

// Covers links in the place of an output. One that leads to a device or a folder is refused for
// both commands and stays as it was. One that leads to an ordinary file gives way to a new file.
TEST_F(Commands, AnOutputThatLinksToSomethingElseThanAFileIsRefused)
{
    writeFile(in / "a.txt", "text\n");
    // Sealed outside the out folder, so that the link is the only entry there and anything else a
    // refused command leaves shows up in the listing.
    ASSERT_EQ(encode(in / "a.txt", dir / "a.sealed"), Outcome::Written);
    fs::create_directories(dir / "folder");
    for (const fs::path& target : {fs::path("/dev/null"), dir / "folder"}) {
        for (const bool encoding : {true, false}) {
            SCOPED_TRACE(target.string() + (encoding ? ", encode" : ", decode"));
            fs::remove(out / "link");
            fs::create_symlink(target, out / "link");
            messages.messages.clear();
            EXPECT_EQ(encoding ? encode(in / "a.txt", out / "link")
                               : decode(dir / "a.sealed", out / "link"),
                      Outcome::NotWritten);
            EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::kLinkOutputRefusal});
            EXPECT_TRUE(fs::is_symlink(out / "link"));
            EXPECT_EQ(names(out), std::set<std::string>{"link"});
        }
    }
    // A signature.ini that links to a device is refused the same way.
    fs::remove(out / "link");
    fs::create_symlink("/dev/null", out / "signature.ini");
    messages.messages.clear();
    EXPECT_EQ(encode(in / "a.txt", out / "sealed"), Outcome::NotWritten);
    EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::kLinkOutputRefusal});
    EXPECT_TRUE(fs::is_symlink(out / "signature.ini"));

    fs::remove(out / "signature.ini");
    // A link to a file is replaced, never written through, and lends the new file no mode.
    writeFile(dir / "target.txt", "the link's target\n");
    using P = fs::perms;
    // The mode 0646 is an unusual one on purpose: if the new file took over the mode of the link's
    // target, it could not come out as 0600, which is what is expected below.
    fs::permissions(dir / "target.txt", P::owner_read | P::owner_write | P::group_read |
                                            P::others_read | P::others_write);
    fs::create_symlink(dir / "target.txt", out / "link");
    EXPECT_EQ(decode(dir / "a.sealed", out / "link"), Outcome::Written);
    EXPECT_FALSE(fs::is_symlink(out / "link"));
    EXPECT_EQ(readFile(out / "link"), "text\n");
    EXPECT_EQ(fs::status(out / "link").permissions(), P::owner_read | P::owner_write);
    EXPECT_EQ(readFile(dir / "target.txt"), "the link's target\n");
}

} // namespace
