// SPDX-License-Identifier: GPL-3.0-or-later
// tessik's command line, run as the built program in a process of its own without a display:
// exit statuses, the key's sources, the refusals that --force never overrides, the questions it
// answers, and a key that never shows in what the program prints.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "HexTable.h"
#include "OptionRows.h"
#include "PipedRun.h"
#include "RunProgram.h"
#include "SettingsCases.h"
#include "TempDir.h"
#include "encryptor/Cli.h"
#include "encryptor/Encryptor.h"
#include "encryptor/TextCheck.h"
#include "runtime/FileReplacement.h"
#include "runtime/Random.h"
#include "runtime/Version.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// BIN_DIR is set when the tests are compiled, so the program must have been built into that folder
// before these tests run.
const fs::path kTessik = fs::path(BIN_DIR) / "tessik";
// Holds letters of more than one byte, both kinds of line end and a last line without one, so a
// round trip that changes line ends or adds a final one shows up as a difference.
const std::string kText = "Первая строка\nвторая\r\nтретья";
// What back.txt holds before a decode. A refused decode must leave exactly this, and a forced one
// must not.
const std::string kOlder = "the person's older file\n";
// Keys distinct enough that any print of one would be found.
const std::string kKey = "918273645";
// Starts with a minus sign, so the rows that pass it also show that the word after --key is taken
// as its value and not as another option.
const std::string kOtherKey = "-55443322110";
// Stands for "one sealed block, whatever its bytes" where standard output is compared.
const std::string kAnySealedBlock = "<one sealed block>";

// Lets a check see whether a run left hidden files in the folder, which a look at the named output
// alone would miss.
std::set<std::string> hiddenNames(const fs::path& folder)
{
    return testing_support::folderEntries(folder, testing_support::Entries::Hidden);
}

// One row of the big table: setup fills a fresh folder, tessik runs there with args, and check
// looks at what is left. The expectations that hold for every row, such as an empty standard
// output, stand in the loop and not in the rows.
struct Case {
    std::string name;
    // Called without a test for null, so each row must give one; check below may be nullptr, as in
    // the row for --help with more.
    std::function<void(const fs::path&)> setup;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> errHas; // texts stderr must hold
    std::function<void(const fs::path&)> check;
    bool withConfig = false; // XDG_CONFIG_HOME points at <dir>/config
};

// Runs tessik in dir, so the rows can use plain relative names such as text.txt. Without
// withConfig an empty path is handed over in place of a settings folder.
testing_support::ProgramRun tessik(const fs::path& dir, const std::vector<std::string>& args,
                                   bool withConfig = false)
{
    return testing_support::runProgram(kTessik, args, dir, dir,
                                       withConfig ? dir / "config" : fs::path());
}

// The common start of most rows: a text to seal, and an output name that is already taken, so that
// a decode into back.txt has something to lose.
void textAndOlder(const fs::path& dir)
{
    writeFile(dir / "text.txt", kText);
    writeFile(dir / "back.txt", kOlder);
}

// text.txt sealed under kKey into sealed, with its signature; back.txt an older file.
void sealed(const fs::path& dir)
{
    textAndOlder(dir);
    // Throws instead of using ASSERT, which would leave only this helper and let the row go on
    // without a sealed file. The exception ends the whole test, where GoogleTest reports it.
    if (tessik(dir, {"encode", "--key", kKey, "text.txt", "sealed"}).status != 0)
        throw std::runtime_error("the encode of the set-up failed");
}

// sealed as above, and then another text sealed into the same folder.
void sealedTwice(const fs::path& dir)
{
    // The order matters: the second encode writes signature.ini again, so afterwards that file
    // belongs to other.sealed, and sealed can be checked only against its own sealed.sig.
    sealed(dir);
    writeFile(dir / "other.txt", "another text\n");
    if (tessik(dir, {"encode", "--key", kKey, "other.txt", "other.sealed"}).status != 0)
        throw std::runtime_error("the second encode of the set-up failed");
    // Confirms the state the rows depend on. If signature.ini still belonged to the first file,
    // the row that removes sealed.sig would pass or fail for the wrong reason.
    EXPECT_EQ(readFile(dir / "signature.ini"), readFile(dir / "other.sealed.sig"));
}

// For decodes that were refused: the older file must be there byte for byte, neither emptied nor
// partly written.
void unchanged(const fs::path& dir)
{
    EXPECT_EQ(readFile(dir / "back.txt"), kOlder);
}

// Looks for the signatures as well as the output, since an encode that stopped halfway could leave
// one of the three without the others.
void nothingSealed(const fs::path& dir)
{
    EXPECT_FALSE(fs::exists(dir / "sealed"));
    EXPECT_FALSE(fs::exists(dir / "sealed.sig"));
    EXPECT_FALSE(fs::exists(dir / "signature.ini"));
}

// The sealed file decodes back under `key`.
std::function<void(const fs::path&)> decodesUnder(const std::string& key)
{
    // Captures key by value, because the function is stored in a row and called long after the
    // argument, often a temporary, is gone. It decodes without --force, so a key that does not fit
    // gives status 1 and not a file of wrong bytes. The result goes to check.txt, which leaves
    // back.txt as the run under test left it.
    return [key](const fs::path& dir) {
        const auto run = tessik(dir, {"decode", "--key", key, "sealed", "check.txt"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(dir / "check.txt"), kText);
    };
}

TEST(CommandLine, StatusesMessagesAndFiles)
{
    // Built from the same suiteVersion the library gives, so a new version number needs no change
    // here.
    const std::string version = "tessik " + std::string(runtime::suiteVersion()) + "\n";
    // The statuses divide the rows: 2 for a command line that makes no sense, 1 for a refusal or a
    // question left unanswered, 0 for work done. A new row needs a setup and the least text of the
    // message that tells its case from the others.
    const Case cases[] = {
        // Usage errors: status 2, nothing written.
        {"encode alone", textAndOlder, {"encode"}, 2, {"ВХОД и ВЫХОД"}, nothingSealed},
        {"one name", textAndOlder, {"decode", "text.txt"}, 2, {"ВХОД и ВЫХОД"}, nothingSealed},
        {"three names", textAndOlder, {"encode", "text.txt", "a", "b"}, 2, {"ВХОД"}, nothingSealed},
        {"two keys",
         textAndOlder,
         {"encode", "--key", kKey, "--key-file", "k", "text.txt", "sealed"},
         2,
         {"--key, --key-file или --key-env"},
         nothingSealed},
        {"unknown option",
         textAndOlder,
         {"encode", "--fast", "text.txt", "sealed"},
         2,
         {"--fast"},
         nothingSealed},
        {"unknown option alone",
         textAndOlder,
         {"--frobnicate"},
         2,
         {"--frobnicate"},
         nothingSealed},
        {"--key without a key",
         textAndOlder,
         {"encode", "text.txt", "sealed", "--key"},
         2,
         {"--key"},
         nothingSealed},
        {"a key that is no number",
         textAndOlder,
         {"encode", "--key", "91827x", "text.txt", "sealed"},
         2,
         {"десятичное", "0x"},
         nothingSealed},
        {"--help with more", textAndOlder, {"--help", "x"}, 2, {}, nullptr},
        // Refusals: status 1, also with --force.
        {"input equal to output",
         textAndOlder,
         {"encode", "--force", "--key", kKey, "text.txt", "./text.txt"},
         1,
         {tessik::kSameFileRefusal},
         [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "text.txt"), kText); }},
        {"missing input",
         textAndOlder,
         {"decode", "--force", "--key", kKey, "none.txt", "back.txt"},
         1,
         {"File not found", "none.txt"},
         unchanged},
        {"a FIFO for input",
         [](const fs::path& dir) {
             // Nothing ever writes to this FIFO, and a plain open for reading would wait for a
             // writer. The row therefore ends only if the kind of file is found out before such an
             // open.
             textAndOlder(dir);
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
         },
         {"decode", "--force", "--key", kKey, "fifo", "back.txt"},
         1,
         {tessik::kNotRegularFileRefusal},
         unchanged},
        {"a device for input",
         textAndOlder,
         {"encode", "--force", "--key", kKey, "/dev/zero", "sealed"},
         1,
         {tessik::kNotRegularFileRefusal},
         nothingSealed},
        {"an output that links to a device",
         [](const fs::path& dir) {
             textAndOlder(dir);
             // Following the link would send the sealed bytes into the device, and replacing the
             // name would destroy the link. The check wants neither: the link stays and no
             // signature is written.
             fs::create_symlink("/dev/null", dir / "sealed");
         },
         {"encode", "--force", "--key", kKey, "text.txt", "sealed"},
         1,
         {tessik::kLinkOutputRefusal},
         [](const fs::path& dir) {
             EXPECT_TRUE(fs::is_symlink(dir / "sealed"));
             EXPECT_FALSE(fs::exists(dir / "signature.ini"));
         }},
        // Refused before any question: neither the public key's nor a text's "go on" comes first.
        {"the folder's signature file for input, forced",
         [](const fs::path& dir) {
             textAndOlder(dir);
             // An encode writes the folder's signature to signature.ini, which here is also its
             // input, so going on would overwrite the file being sealed. The check reads it back
             // to show that it survived.
             writeFile(dir / "signature.ini", "8 bytes!");
         },
         {"encode", "--force", "signature.ini", "x.enc"},
         1,
         {tessik::kSignatureOverInputRefusal},
         [](const fs::path& dir) {
             // The refusal comes before the output is made, so x.enc must not exist even though
             // nothing is wrong with that name.
             EXPECT_FALSE(fs::exists(dir / "x.enc"));
             EXPECT_EQ(readFile(dir / "signature.ini"), "8 bytes!");
         }},
        // A FIFO where a file is written, or a link to one: one refusal, and the FIFO stays.
        {"a FIFO for output",
         [](const fs::path& dir) {
             textAndOlder(dir);
             ASSERT_EQ(::mkfifo((dir / "sealed").c_str(), 0600), 0);
         },
         {"encode", "--force", "--key", kKey, "text.txt", "sealed"},
         1,
         {tessik::kLinkOutputRefusal},
         [](const fs::path& dir) {
             // Asks for the type without following links. A mere test for existence would also
             // pass if the FIFO had been replaced by a regular file of the same name.
             EXPECT_EQ(fs::symlink_status(dir / "sealed").type(), fs::file_type::fifo);
             EXPECT_FALSE(fs::exists(dir / "signature.ini"));
         }},
        {"an output that links to a FIFO",
         [](const fs::path& dir) {
             textAndOlder(dir);
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
             // The target is relative, so it is looked up from the folder the link lies in and
             // finds the FIFO made on the line above.
             fs::create_symlink("fifo", dir / "sealed");
         },
         {"encode", "--force", "--key", kKey, "text.txt", "sealed"},
         1,
         {tessik::kLinkOutputRefusal},
         [](const fs::path& dir) {
             // Both ends are checked, because a write could go wrong in two ways: by putting a
             // file in place of the link, or by putting one in place of the FIFO it leads to.
             EXPECT_TRUE(fs::is_symlink(dir / "sealed"));
             EXPECT_EQ(fs::symlink_status(dir / "fifo").type(), fs::file_type::fifo);
             EXPECT_FALSE(fs::exists(dir / "signature.ini"));
         }},
        {"a FIFO for a decode's output",
         [](const fs::path& dir) {
             sealed(dir);
             // The setup leaves a regular back.txt, and mkfifo fails on a name that exists, so the
             // file has to go first.
             fs::remove(dir / "back.txt");
             ASSERT_EQ(::mkfifo((dir / "back.txt").c_str(), 0600), 0);
         },
         {"decode", "--force", "--key", kKey, "sealed", "back.txt"},
         1,
         {tessik::kLinkOutputRefusal},
         [](const fs::path& dir) {
             EXPECT_EQ(fs::symlink_status(dir / "back.txt").type(), fs::file_type::fifo);
         }},
        {"a FIFO in place of the signature",
         [](const fs::path& dir) {
             textAndOlder(dir);
             // Here the output name is free and only the signature's place is taken by a FIFO.
             ASSERT_EQ(::mkfifo((dir / "signature.ini").c_str(), 0600), 0);
         },
         {"encode", "--force", "--key", kKey, "text.txt", "sealed"},
         1,
         {tessik::kLinkOutputRefusal},
         [](const fs::path& dir) {
             // The signature's place has to be examined before the output is written; otherwise a
             // sealed file would remain from a run that ended with status 1.
             EXPECT_FALSE(fs::exists(dir / "sealed"));
             EXPECT_EQ(fs::symlink_status(dir / "signature.ini").type(), fs::file_type::fifo);
         }},
        {"a key file that is missing",
         textAndOlder,
         {"encode", "--key-file", "none", "text.txt", "sealed"},
         1,
         {"none"},
         nothingSealed},
        {"a key file without a key",
         [](const fs::path& dir) {
             textAndOlder(dir);
             // The line begins with a good key and goes on with words. It must be refused as a
             // whole: taking the leading digits would seal the text under a key the file does not
             // clearly give.
             writeFile(dir / "key", "918273645 and more\n");
         },
         {"encode", "--key-file", "key", "text.txt", "sealed"},
         1,
         {"не ключ"},
         nothingSealed},
        // Questions: status 1 and nothing written, unless --force answers them.
        {"a text that would not come back, asked",
         [](const fs::path& dir) { writeFile(dir / "text.txt", "a\rb"); },
         {"encode", "--key", kKey, "text.txt", "sealed"},
         1,
         {tessik::lossText(tessik::TextLoss::LoneCr), "--force"},
         nothingSealed},
        {"a text that would not come back, forced",
         [](const fs::path& dir) { writeFile(dir / "text.txt", "a\rb"); },
         {"encode", "--force", "--key", kKey, "text.txt", "sealed"},
         0,
         {tessik::lossText(tessik::TextLoss::LoneCr)},
         [](const fs::path& dir) { EXPECT_EQ(fs::file_size(dir / "sealed"), 8u); }},
        {"a wrong key, asked",
         sealed,
         {"decode", "--key", kOtherKey, "sealed", "back.txt"},
         1,
         {"не совпал", "Ключ неверен"},
         [](const fs::path& dir) {
             // By the time the mismatch is known the text has been deciphered, so two things need
             // a look: that the older file was not replaced, and that no hidden file with the
             // deciphered bytes stayed in the folder.
             unchanged(dir);
             EXPECT_TRUE(hiddenNames(dir).empty());
         }},
        {"a wrong key, forced",
         sealed,
         {"decode", "--key", kOtherKey, "--force", "sealed", "back.txt"},
         0,
         {"не совпал"},
         [](const fs::path& dir) {
             // Two comparisons, since being different from the older file shows that the output
             // was replaced, and being different from kText shows that the other key really gave
             // other bytes.
             EXPECT_NE(readFile(dir / "back.txt"), kOlder);
             EXPECT_NE(readFile(dir / "back.txt"), kText);
         }},
        {"two files of one folder, each with its own signature",
         sealedTwice,
         {"decode", "--key", kKey, "sealed", "back.txt"},
         0,
         {},
         [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "back.txt"), kText); }},
        {"the folder's signature of another file, with no own signature",
         [](const fs::path& dir) {
             // With its own signature gone, sealed can be compared only with signature.ini, which
             // describes other.sealed. The key is right and the run still ends with 1, so the
             // message has to name this cause beside that of a wrong key.
             sealedTwice(dir);
             fs::remove(dir / "sealed.sig");
         },
         {"decode", "--key", kKey, "sealed", "back.txt"},
         1,
         {"подписью signature.ini", "другому файлу этой папки"},
         unchanged},
        {"a wrong key names both signatures",
         sealed,
         {"decode", "--key", kOtherKey, "sealed", "back.txt"},
         1,
         {"sealed.sig и signature.ini"},
         unchanged},
        {"no signature beside the sealed file",
         [](const fs::path& dir) {
             // Removes both signatures, so there is nothing to compare the text with. Under the
             // right key the decode still succeeds, and says on standard error which two files it
             // looked for.
             sealed(dir);
             fs::remove(dir / "signature.ini");
             fs::remove(dir / "sealed.sig");
         },
         {"decode", "--key", kKey, "sealed", "back.txt"},
         0,
         {"нет ни его подписи sealed.sig, ни файла signature.ini"},
         [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "back.txt"), kText); }},
        {"a wrong key with no signature onto a new output",
         [](const fs::path& dir) {
             // Without a signature a wrong key can show only in the deciphered bytes not looking
             // like a text, so this row expects that question and not the message about a
             // mismatch.
             sealed(dir);
             fs::remove(dir / "signature.ini");
             fs::remove(dir / "sealed.sig");
         },
         {"decode", "--key", kOtherKey, "sealed", "new.txt"},
         1,
         {tessik::kNotTextQuestion, "--force"},
         [](const fs::path& dir) {
             // The output did not exist before, so a refused run must leave neither the name
             // itself nor a hidden file beside it.
             EXPECT_FALSE(fs::exists(dir / "new.txt"));
             EXPECT_TRUE(hiddenNames(dir).empty());
         }},
        {"a wrong key with no signature onto an existing output",
         [](const fs::path& dir) {
             // The same question with an output that already exists: here the older file must
             // stay, where the row above wanted no file at all.
             sealed(dir);
             fs::remove(dir / "signature.ini");
             fs::remove(dir / "sealed.sig");
         },
         {"decode", "--key", kOtherKey, "sealed", "back.txt"},
         1,
         {tessik::kNotTextQuestion},
         unchanged},
        {"a wrong key with no signature, forced",
         [](const fs::path& dir) {
             // --force answers the question, so the bytes that do not look like a text do replace
             // the older file, and the question is still printed.
             sealed(dir);
             fs::remove(dir / "signature.ini");
             fs::remove(dir / "sealed.sig");
         },
         {"decode", "--force", "--key", kOtherKey, "sealed", "back.txt"},
         0,
         {tessik::kNotTextQuestion},
         [](const fs::path& dir) { EXPECT_NE(readFile(dir / "back.txt"), kOlder); }},
        // The key's sources.
        {"a key from the first line of a key file",
         [](const fs::path& dir) {
             textAndOlder(dir);
             // The first line ends in CR LF and another follows. The key counts only up to the
             // line end, without the CR, which is what decoding under kKey then proves.
             writeFile(dir / "key", "918273645\r\nsecond line\n");
         },
         {"encode", "--key-file", "key", "text.txt", "sealed"},
         0,
         {},
         decodesUnder(kKey)},
        {"the DefaultKey setting",
         [](const fs::path& dir) {
             textAndOlder(dir);
             fs::create_directories(dir / "config" / "tessik");
             // $36BBBE6D is 918273645 in hexadecimal, the value of kKey. The DefaultKey=1 under
             // [Other] stands first on purpose: a reader that ignored sections would seal under 1,
             // and the decode under kKey would fail.
             writeFile(dir / "config" / "tessik" / "settings.ini",
                       "[Other]\nDefaultKey=1\n[General]\nDefaultKey=$36BBBE6D\n");
         },
         {"encode", "text.txt", "sealed"},
         0,
         {},
         decodesUnder(kKey),
         true},
        {"a DefaultKey that is no key",
         [](const fs::path& dir) {
             textAndOlder(dir);
             fs::create_directories(dir / "config" / "tessik");
             // The setting is there but holds no key. The encode must stop with status 1; falling
             // back to the delivered key would seal the text under something the person did not
             // choose.
             writeFile(dir / "config" / "tessik" / "settings.ini", "[General]\nDefaultKey=abc\n");
         },
         {"encode", "text.txt", "sealed"},
         1,
         {"DefaultKey", "settings.ini"},
         nothingSealed,
         true},
        // No key at all: the delivered one, which everyone knows, is a question for an encode.
        {"the delivered key, asked",
         textAndOlder,
         {"encode", "text.txt", "sealed"},
         1,
         {"опубликован", tessik::kPublicKeyQuestion, "--force"},
         nothingSealed},
        {"the delivered key, forced",
         textAndOlder,
         {"encode", "--force", "text.txt", "sealed"},
         0,
         {"опубликован", tessik::kPublicKeyQuestion},
         decodesUnder(tessik::kDeliveredDefaultKeyText)},
        {"the delivered key given as --key is the person's choice",
         textAndOlder,
         {"encode", "--key", tessik::kDeliveredDefaultKeyText, "text.txt", "sealed"},
         0,
         {},
         [](const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "sealed")); }},
        {"a decode under the delivered key asks nothing",
         [](const fs::path& dir) {
             textAndOlder(dir);
             // The encode needs --force to get past the question about the delivered key. The
             // decode under test is run without it, so its status 0 shows that only a notice was
             // printed and nothing was asked.
             ASSERT_EQ(tessik(dir, {"encode", "--force", "text.txt", "sealed"}).status, 0);
         },
         {"decode", "sealed", "back.txt"},
         0,
         {"опубликован"},
         [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "back.txt"), kText); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, removed at the end of the round, so signatures and outputs of
        // one row cannot decide another.
        testing_support::TempDir dir;
        c.setup(dir.path());
        const auto run = tessik(dir.path(), c.args, c.withConfig);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Every text listed must occur somewhere in standard error, in no set order; a row with an
        // empty list passes this step whatever is printed.
        for (const std::string& text : c.errHas)
            EXPECT_NE(run.err.find(text), std::string::npos) << "no «" << text << "» in\n"
                                                             << run.err;
        // Holds for all rows, the successful ones too: with files named for input and output, what
        // tessik has to say goes to standard error.
        EXPECT_EQ(run.out, "");
        // A forced run that ends refused never said it went on first.
        if (c.status == 1 && std::find(c.args.begin(), c.args.end(), "--force") != c.args.end()) {
            EXPECT_EQ(run.err.find("--force: продолжаю."), std::string::npos) << run.err;
        }
        // Looks for the hexadecimal spelling too, since the row with the settings file gives kKey
        // in that form and a message could quote the line as it stands.
        for (const std::string& key : {kKey, kOtherKey, std::string("36BBBE6D")})
            EXPECT_EQ(run.err.find(key), std::string::npos) << "the key was printed";
        // A usage error must also tell the person where to read on.
        if (c.status == 2) {
            EXPECT_NE(run.err.find("tessik --help"), std::string::npos);
        }
        // Comes last because a check may run tessik again and write check.txt into the same
        // folder.
        if (c.check)
            c.check(dir.path());
    }

    // Help that was asked for is a result and not an error: status 0, the text on standard output
    // and nothing on standard error. The row with --help and one word more gives status 2 instead.
    testing_support::TempDir dir;
    const auto help = tessik(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"tessik encode [КЛЮЧ] [--force] ВХОД ВЫХОД",
                             "--key КЛЮЧ | --key-file ФАЙЛ | --key-env ИМЯ", "--key-file -",
                             "Его видят другие пользователи машины"})
        EXPECT_NE(testing_support::oneLine(help.out).find(text), std::string::npos) << text;
    EXPECT_EQ(help.err, "");
    const auto shown = tessik(dir.path(), {"--version"});
    EXPECT_EQ(shown.status, 0);
    // Compared whole, line end included, so that nothing else can slip into the output.
    EXPECT_EQ(shown.out, version);
}

// Without a key given: the key that the settings file gives, the delivered one with a warning, or,
// when the file is there but must not or cannot be read, status 1 and nothing written.
TEST(CommandLine, TakesTheDefaultKeyFromEveryKindOfSettingsFileOrRefuses)
{
    using testing_support::SettingTaken;
    for (const testing_support::SettingsCase& c : testing_support::settingsCases()) {
        SCOPED_TRACE(c.name);
        // Leaves out this row alone; the rest of the table still runs.
        if (testing_support::skipped(c))
            continue;
        testing_support::TempDir dir;
        textAndOlder(dir.path());
        // Made before the row's own step, which has to put settings.ini into a folder that exists.
        fs::create_directories(dir / "config" / "tessik");
        // kKey is the value the file is meant to give, and kOtherKey is one that must not be
        // taken. A run that picked the second would still end with 0 and is caught by the decode
        // under kKey below.
        c.make(dir / "config" / "tessik" / "settings.ini", tessik::kDefaultKeySetting, kKey,
               kOtherKey);
        // --force answers the question of the public key, and never overrides a refusal.
        const auto run = tessik(dir.path(), {"encode", "--force", "text.txt", "sealed"}, true);
        // Only Refused may fail. --force has already answered the question of the delivered key,
        // so for the other two a status of 1 would be an error.
        EXPECT_EQ(run.status, c.taken == SettingTaken::Refused ? 1 : 0) << run.err;
        EXPECT_EQ(run.err.find(kKey), std::string::npos) << "the key was printed";
        // Compares two truth values, so it checks both ways: the notice about the delivered key
        // must appear when that key is used, and must be absent when the file gave its own key or
        // was refused.
        EXPECT_EQ(run.err.find("опубликован") != std::string::npos,
                  c.taken == SettingTaken::Delivered)
            << run.err;
        // The status cannot tell Wanted from Delivered, as both are 0. Decoding under the expected
        // key shows which one the encode really used.
        switch (c.taken) {
        case SettingTaken::Wanted:
            decodesUnder(kKey)(dir.path());
            break;
        case SettingTaken::Delivered:
            decodesUnder(tessik::kDeliveredDefaultKeyText)(dir.path());
            break;
        case SettingTaken::Refused:
            // The path in the message begins at config, relative to the folder of the run, and not
            // with the full path of the temporary folder.
            EXPECT_NE(run.err.find("Файл: config/tessik/settings.ini — чтение настроек."),
                      std::string::npos)
                << run.err;
            nothingSealed(dir.path());
            break;
        }
    }
}

// Keys that never stand in the argument list: from standard input, from a pipe named as the key
// file, from the environment.
TEST(CommandLine, TakesTheKeyFromStandardInputAPipeOrTheEnvironment)
{
    ::setenv("TESSIK_TEST_KEY", kKey.c_str(), 1);
    ::setenv("TESSIK_TEST_NO_KEY", "91827x", 1);
    ::unsetenv("TESSIK_TEST_UNSET");
    // A pipe the child inherits, as <(...) hands one over; its writer is done.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Nine digits and a line end, ten bytes. So little fits into the pipe at once, so the write
    // does not wait although nobody reads yet. The writing end is closed next, so that the reader
    // meets an end of file after the key.
    ASSERT_EQ(::write(ends[1], "918273645\n", 10), 10);
    ::close(ends[1]);
    // A descriptor from pipe() stays open across exec under the same number, which is why the
    // child can open it by this name. Its bytes can be read once, so no more than one row may use
    // it.
    const std::string substituted = "/dev/fd/" + std::to_string(ends[0]);
    // The key words are put between the command and the file names. errHas may be empty, since
    // finding an empty text always succeeds; such rows are judged by their status and by the
    // decode.
    const struct {
        const char* name;
        std::vector<std::string> key;
        std::string input; // standard input
        int status;
        std::string errHas;
    } cases[] = {
        {"--key-file -", {"--key-file", "-"}, kKey + "\n", 0, ""},
        {"--key-file=- without a line end", {"--key-file=-"}, kKey, 0, ""},
        {"--key-file /dev/stdin", {"--key-file", "/dev/stdin"}, kKey + "\r\nmore\n", 0, ""},
        {"a pipe as the key file", {"--key-file", substituted}, "", 0, ""},
        {"--key-env", {"--key-env", "TESSIK_TEST_KEY"}, "", 0, ""},
        {"--key-env=", {"--key-env=TESSIK_TEST_KEY"}, "", 0, ""},
        {"empty standard input", {"--key-file", "-"}, "", 1, "стандартного ввода — не ключ"},
        {"no key on standard input", {"--key-file", "-"}, "91827x\n", 1, "не ключ"},
        {"a variable that is not set", {"--key-env", "TESSIK_TEST_UNSET"}, "", 1, "не задана"},
        {"a variable without a key", {"--key-env", "TESSIK_TEST_NO_KEY"}, "", 1, "не ключ"},
        {"--key-env without a name", {"--key-env="}, "", 2, "имя переменной"},
        {"two sources", {"--key-env", "TESSIK_TEST_KEY", "--key-file", "-"}, "", 2, "один раз"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        writeFile(dir / "text.txt", kText);
        std::vector<std::string> args{"encode"};
        args.insert(args.end(), c.key.begin(), c.key.end());
        // Full paths, because runPiped is given no folder to run in, unlike the tessik helper
        // above.
        args.insert(args.end(), {(dir / "text.txt").string(), (dir / "sealed").string()});
        const auto run = testing_support::runPiped(kTessik.string(), args, c.input,
                                                   testing_support::ErrorOutput::Apart);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(kKey), std::string::npos) << "the key was printed";
        // The status alone would not show which key was read. The decode gets kKey in its argument
        // list, so it does not depend on the source under test.
        if (c.status == 0)
            decodesUnder(kKey)(dir.path());
        else
            nothingSealed(dir.path());
    }
    ::close(ends[0]);
}

// `tessik keygen`: a drawn key alone on standard output, in the form the key options take, and a
// warning on standard error where others could see it.
TEST(CommandLine, KeygenPrintsOneDrawnKeyThatTheKeyOptionsTake)
{
    testing_support::TempDir dir;
    std::set<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        const auto run = tessik(dir.path(), {"keygen"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << "a private file: nothing to say";
        // The length leaves room for the key and one line end, so a label or a second line would
        // fail here. It is an ASSERT because back() on the next line needs a text that is not
        // empty.
        ASSERT_EQ(run.out.size(), runtime::kDigitKeyLength + 1);
        EXPECT_EQ(run.out.back(), '\n');
        EXPECT_TRUE(runtime::isDigitKey(run.out.substr(0, runtime::kDigitKeyLength))) << run.out;
        // Equal outputs would fall together in the set, so its size after the loop tells whether a
        // key came twice.
        keys.insert(run.out);
    }
    EXPECT_EQ(keys.size(), 3u) << "every run draws anew";

    // The key file it makes, as `tessik keygen > my.key` does, is taken by --key-file.
    writeFile(dir / "my.key", *keys.begin());
    // Seals with the key file as keygen wrote it, line end included, and then decodes with the
    // same digits given to --key without that line end. This shows that both options read one and
    // the same key.
    writeFile(dir / "text.txt", kText);
    ASSERT_EQ(tessik(dir.path(), {"encode", "--key-file", "my.key", "text.txt", "sealed"}).status,
              0);
    decodesUnder(keys.begin()->substr(0, runtime::kDigitKeyLength))(dir.path());

    // A word too many is a usage error, and no key may be printed before it is noticed: a script
    // that ignored the status would otherwise keep it.
    const auto extra = tessik(dir.path(), {"keygen", "more"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");

    // A file that others may read, made by the shell under the usual umask.
    const auto shared = testing_support::runProgram(
        "/bin/sh", {"-c", "umask 022; exec " + kTessik.string() + " keygen > shared.key"},
        dir.path(), dir.path());
    // The shell hands its process over with exec, so this is the status of tessik itself. Under
    // umask 022 the redirected file is readable by everyone, which earns a warning but is no
    // failure.
    EXPECT_EQ(shared.status, 0);
    EXPECT_NE(shared.err.find("chmod 600"), std::string::npos) << shared.err;
    // The warning does not hold the key back: the file has it all the same.
    EXPECT_TRUE(runtime::isDigitKey(readFile(dir / "shared.key").substr(0, 15)));

    // On a terminal the key shows, with the warning beside it.
    const auto terminal = testing_support::startOnTerminal(kTessik.string(), {"keygen"});
    std::string shown;
    char buffer[512];
    // Reads until read gives zero or less. On Linux the master side of a terminal reports an error
    // once the other side is closed, so a negative result is the ordinary end here.
    for (ssize_t n; (n = ::read(terminal.master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(terminal.master);
    EXPECT_EQ(testing_support::exitStatus(terminal.pid), 0);
    EXPECT_NE(shown.find("ключ выведен на терминал"), std::string::npos) << shown;
}

// tessik run by the shell in `dir` with `input` on standard input; standard output and error kept
// apart.
testing_support::PipedRun tessikPiped(const fs::path& dir, const std::string& args,
                                      const std::string& input)
{
    // The folder stands in single quotes, but args is put in bare for the shell to split into
    // words, so it must hold nothing the shell treats specially. The && keeps tessik from running
    // in another folder if cd fails.
    return testing_support::runPiped(
        "/bin/sh", {"-c", "cd '" + dir.string() + "' && exec " + kTessik.string() + " " + args},
        input, testing_support::ErrorOutput::Apart);
}

// "-" as INPUT reads standard input and "-" as OUTPUT writes standard output; a decode to standard
// output writes no byte before its check has passed, and the signature goes into the current
// folder's signature.ini where there is no file to lie beside.
TEST(CommandLine, PipesBothWaysWithTheirChecksAndSignatures)
{
    // The blanks on both sides let the rows join it directly: "encode" + key + "- sealed" becomes
    // separate words.
    const std::string key = " --key " + kKey + " ";
    testing_support::TempDir reference;
    writeFile(reference / "text.txt", kText);
    // Seals the text once through ordinary files. The same text under the same key gives the same
    // bytes again, so the piped runs below can be held against these byte for byte.
    ASSERT_EQ(tessik(reference.path(), {"encode", "--key", kKey, "text.txt", "sealed"}).status, 0);
    const std::string sealedBytes = readFile(reference / "sealed");
    const std::string signatureBytes = readFile(reference / "signature.ini");

    // setup and check may both be nullptr here, unlike in the first table. out is the whole of
    // standard output, so an empty one demands that not a byte was written, which is the point of
    // the rows with a wrong key.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> setup;
        std::string args;
        std::string input;
        int status;
        std::string out; // standard output, whole
        std::string errHas;
        std::function<void(const fs::path&)> check;
    } cases[] = {
        {"encode from standard input into a file", nullptr, "encode" + key + "- sealed", kText, 0,
         "", "",
         [&](const fs::path& dir) {
             // Standard input changes nothing in the result: the named output gets its bytes, and
             // both signatures are written as for a file.
             EXPECT_EQ(readFile(dir / "sealed"), sealedBytes);
             EXPECT_EQ(readFile(dir / "sealed.sig"), signatureBytes);
             EXPECT_EQ(readFile(dir / "signature.ini"), signatureBytes);
         }},
        {"encode from standard input to standard output", nullptr, "encode" + key + "- -", kText, 0,
         sealedBytes, "",
         [&](const fs::path& dir) {
             EXPECT_EQ(readFile(dir / "signature.ini"), signatureBytes);
             // "-" must not be taken for a file name on the way, neither for the output nor for
             // the signature that would lie beside it.
             EXPECT_FALSE(fs::exists(dir / "-.sig"));
             EXPECT_FALSE(fs::exists(dir / "-"));
         }},
        {"a text that would not come back, from standard input", nullptr,
         "encode" + key + "- sealed", "a\rb", 1, "", "--force",
         [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir)); }},
        {"the same, forced", nullptr, "encode --force" + key + "- -", "a\rb", 0, kAnySealedBlock,
         "", nullptr},
        {"decode from standard input against the folder's signature",
         [&](const fs::path& dir) { writeFile(dir / "signature.ini", signatureBytes); },
         "decode" + key + "- plain.txt", sealedBytes, 0, "", "",
         [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "plain.txt"), kText); }},
        {"decode a file to standard output",
         [&](const fs::path& dir) {
             // A named input has its own signature beside it, so this row gives sealed.sig and no
             // signature.ini; the rows that read standard input give signature.ini instead.
             writeFile(dir / "sealed", sealedBytes);
             writeFile(dir / "sealed.sig", signatureBytes);
         },
         "decode" + key + "sealed -", "", 0, kText, "", nullptr},
        {"decode from standard input to standard output",
         [&](const fs::path& dir) { writeFile(dir / "signature.ini", signatureBytes); },
         "decode" + key + "- -", sealedBytes, 0, kText, "", nullptr},
        {"a wrong key to standard output writes nothing",
         [&](const fs::path& dir) { writeFile(dir / "signature.ini", signatureBytes); },
         "decode --key " + kOtherKey + " - -", sealedBytes, 1, "", "не совпал", nullptr},
        {"a wrong key without a signature writes nothing", nullptr,
         "decode --key " + kOtherKey + " - -", sealedBytes, 1, "", tessik::kNotTextQuestion,
         nullptr},
        {"standard input twice", nullptr, "encode --key-file - - sealed", kText, 2, "",
         "стандартный ввод один", [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        if (c.setup)
            c.setup(dir.path());
        const auto run = tessikPiped(dir.path(), c.args, c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.out != kAnySealedBlock)
            EXPECT_EQ(run.out, c.out);
        else
            EXPECT_EQ(run.out.size(), 8u);
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(kKey), std::string::npos) << "the key was printed";
        if (c.check)
            c.check(dir.path());
        // Looks over the folder after every row, refused ones included, for the two kinds of names
        // that temporary files have. It comes after the row's check, so files left by a decode
        // made there would be found as well.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".tessik") ||
                         runtime::FileReplacement::isWorkFileName(entry.path().filename().string()))
                << entry.path() << " left behind";
    }

    // Typing the text and reading the result on one terminal is refused.
    const auto terminal =
        testing_support::startOnTerminal(kTessik.string(), {"encode", "--key", kKey, "-", "-"});
    std::string shown;
    char buffer[512];
    // Nothing is ever typed, so the program has to end by itself for this loop to finish; if it
    // waited for a text, the test would hang here.
    for (ssize_t n; (n = ::read(terminal.master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(terminal.master);
    // Status 1 and not 2: the command line itself is valid, as the piped rows with "- -" show, and
    // it is the terminal on both sides that is refused.
    EXPECT_EQ(testing_support::exitStatus(terminal.pid), 1);
    EXPECT_NE(shown.find("оба терминал"), std::string::npos) << shown;
}

TEST(CommandLine, SealsAsOpenSslDoesForTheKnownAnswers)
{
    // Plain bytes of every kind, so the encode asks and --force goes on; the sealed bytes are
    // OpenSSL's DES-ECB of them and their filler (the chaining value of the rows is not tessik's).
    const auto rows = hex_table::readRows(std::string(TEST_DATA_DIR) + "/sealed-files.tsv");
    // Without this an empty table would let the loop pass with nothing compared.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE("key " + row[0]);
        testing_support::TempDir dir;
        // Column 0 is the key as --key takes it, column 2 the plain bytes in hexadecimal and
        // column 4 the sealed bytes expected. The plain bytes are written undecorated, with no
        // line end added, since one byte more would change the last block.
        writeFile(dir / "plain", hex_table::fromHex(row[2]));
        const auto run =
            tessik(dir.path(), {"encode", "--force", "--key", row[0], "plain", "sealed"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Compared in hexadecimal, so that a failure shows readable digits where the raw bytes
        // could not be printed.
        EXPECT_EQ(hex_table::toHex(readFile(dir / "sealed")), row[4]);
        EXPECT_EQ(run.err.find(row[0]), std::string::npos) << "the key was printed";
    }
}

// An option is one row of the table: the help prints it, and each manual page has its entry.
TEST(CommandLine, EveryOptionIsInTheHelpAndTheManualPages)
{
    testing_support::TempDir dir;
    const auto help = tessik(dir.path(), {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    // Takes the rows from the program's own table of options, so a new option is looked for here
    // without a change to this test.
    testing_support::expectRowsInHelpAndManualPages(tessik::commandLineOptions(), help.out,
                                                    "tessik");
}

// The window takes one file: two are the usage error in Russian, as the command line's are.
TEST(CommandLine, TheWindowRefusesASecondFileAsAUsageError)
{
    testing_support::TempDir dir;
    // No command word comes first, so this starts the window and not an encode or decode. The
    // offscreen platform lets the toolkit start without a display. Neither file is made, so the
    // number of names is what gets refused.
    const auto run = tessik(dir.path(), {"-platform", "offscreen", "a.txt", "b.txt"});
    EXPECT_EQ(run.status, 2);
    // The toolkit may say something of its own first.
    EXPECT_TRUE(run.err.ends_with(
        "tessik: окну передаётся не больше одного файла.\nСправка: tessik --help\n"))
        << run.err;
    EXPECT_EQ(run.out, "");
}

} // namespace
