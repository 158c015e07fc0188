// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DesOracle.h"
#include "HexTable.h"
#include "TempDir.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/TextFile.h"

namespace {

namespace fs = std::filesystem;
using cipher::Block;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Seals files and in-memory bytes with DES, unseals them again, and compares each result with
// tables of known answers or with a separate block-by-block DES oracle. The fixture holds the
// state that links the two directions: a sealing stores its count of filler blanks, and the next
// unsealing passes that count to the trim that cuts the end of the text. A sealing therefore has
// to come before the unsealing that relies on it, and any sealing in between replaces the count.
// Further groups feed in failing input and output, vary the thread count, and record or cancel
// progress reports, always expecting the bytes a plain single pass gives.
constexpr Block kChain = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// What sealing must give, worked out block by block with the oracle: the plain bytes with blank
// filler, each block enciphered alone, and one chain over all blocks in a single pass.
struct Expected {
    std::string sealed;
    std::string signature;
    // Count of blanks added to reach a multiple of eight, so it lies between 0 and 7.
    int pad = 0;
};

// Two results come from one walk over the padded text: each plain block is enciphered on its own
// into the sealed bytes, and is also XORed into a running chain that is enciphered after every
// block. The final chain is the signature, so it depends on every plain block and on the initial
// chain.
Expected sealWithOracle(const std::string& plain, std::int64_t key, const Block& chain)
{
    const Block keyBytes = cipher::keyBytes(key);
    Expected e;
    std::string padded = plain;
    // The outer modulo turns a full block of filler into none. For 13 bytes: 13 % 8 = 5, 8 - 5 = 3
    // blanks; for 16 bytes: 8 - 0 = 8, and 8 % 8 = 0.
    e.pad = static_cast<int>((8 - plain.size() % 8) % 8);
    padded.append(static_cast<std::size_t>(e.pad), ' ');
    Block c = chain;
    e.sealed.resize(padded.size());
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(padded.data() + i);
        des_oracle::desBlock(block, reinterpret_cast<std::uint8_t*>(e.sealed.data() + i),
                             keyBytes.data(), true);
        // The chain takes in the padded plain block, not the enciphered one just written, so the
        // filler blanks count towards the signature too.
        for (int j = 0; j < 8; ++j)
            c[j] ^= block[j];
        // Enciphered in place: the chain is both input and output, and the next block is mixed
        // into the result.
        des_oracle::desBlock(c.data(), c.data(), keyBytes.data(), true);
    }
    e.signature.assign(c.begin(), c.end());
    return e;
}

// Reverses only the block encipherment and computes no chain. Bytes after the last whole block are
// not deciphered or copied; they stay NUL in the result, so callers should pass a multiple of
// eight bytes.
std::string decipherWithOracle(const std::string& sealed, std::int64_t key)
{
    const Block keyBytes = cipher::keyBytes(key);
    std::string plain(sealed.size(), '\0');
    for (std::size_t i = 0; i + 8 <= sealed.size(); i += 8)
        des_oracle::desBlock(reinterpret_cast<const std::uint8_t*>(sealed.data() + i),
                             reinterpret_cast<std::uint8_t*>(plain.data() + i), keyBytes.data(),
                             false);
    return plain;
}

// The same size and seed give the same bytes on every run, so a failing case can be repeated. Each
// byte is the low eight bits of one draw, which means line ends, NUL and 0x1A can all occur.
std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Letters only: text that the trim passes through unchanged.
std::string letters(std::size_t n, unsigned seed)
{
    // One draw per letter from a fixed seed, so a shorter text with the same seed is a prefix of a
    // longer one. The trim cases rely on this when they expect letters(39995, 9) from
    // letters(40000, 9).
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>('a' + rng() % 26);
    return s;
}

std::string bytesOf(const Block& block)
{
    return std::string(block.begin(), block.end());
}

// The hex must decode to at least eight bytes, because eight are copied whatever its length;
// further bytes are ignored.
Block blockFromHex(const std::string& hex)
{
    const std::string bytes = hex_table::fromHex(hex);
    Block b{};
    std::memcpy(b.data(), bytes.data(), 8);
    return b;
}

// Turns a thrown run-time error into its text so that a test can compare it in one line. Only
// InOutError is caught; another exception type passes through and fails the test by itself.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const runtime::InOutError& e) {
        return e.what();
    }
    // A text that matches none of the expected messages, so an action that wrongly succeeds fails
    // the comparison.
    return "(no error)";
}

class SealedFileTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return dir / name; }

    // Sealing and unsealing as a program does through the front door: under the key it holds now,
    // keeping the filler count of its last sealing for the trim of the next unsealing.
    void Shifr(const fs::path& plain, const fs::path& sealed, const fs::path& signature)
    {
        // The count is assigned only when seal returns. If it throws, the count of the previous
        // sealing stays in place.
        padCount = cipher::seal(key, kChain, plain, sealed, signature).padCount;
    }
    void DeShifr(const fs::path& sealed, const fs::path& plain)
    {
        // The count belongs to the latest sealing, not to the file named here. Unsealing an older
        // file after sealing another one trims by the wrong file's count, which one test below
        // does on purpose.
        cipher::unsealTrimmed(key, padCount, sealed, plain);
    }

    TempDir dir;
    // Not const: tests assign another key between calls, and both helpers read the member anew
    // each time.
    std::int64_t key = 0x5A3C7E91D2B4086FLL;
    // Zero until a first sealing, so a trim made before then cuts nothing from the last line.
    int padCount = 0;
};

// ---- Sealing ----

TEST_F(SealedFileTest, KnownAnswersFromOpenSsl)
{
    const auto rows = hex_table::readRows(TEST_DATA_DIR "/sealed-files.tsv");
    // Without this an empty table would run the loop zero times and the test would pass having
    // checked nothing.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        // Columns, as used below: 0 the key in decimal, 1 the initial chain in hex, 2 the plain
        // bytes in hex, 3 the filler count, 4 the sealed bytes in hex, 5 the signature in hex. The
        // check is fatal because the following lines index up to 5.
        ASSERT_EQ(row.size(), 6u);
        SCOPED_TRACE("key " + row[0] + " plain " + row[2].substr(0, 32));
        key = std::stoll(row[0]);
        writeFile(path("plain"), hex_table::fromHex(row[2]));
        const cipher::Sealing own = cipher::seal(key, blockFromHex(row[1]), path("plain"),
                                                 path("sealed"), path("signature"));
        EXPECT_EQ(hex_table::toHex(readFile(path("sealed"))), row[4]);
        EXPECT_EQ(hex_table::toHex(readFile(path("signature"))), row[5]);
        EXPECT_EQ(own.padCount, std::stoi(row[3]));
        // The signature reaches the caller twice, as a file and in the returned value, and both
        // must match the table.
        EXPECT_EQ(hex_table::toHex(std::string(own.signature.begin(), own.signature.end())),
                  row[5]);
    }
}

struct SealCase {
    const char* name;
    std::size_t size;
    std::size_t sealedSize;
    int pad;
    std::optional<std::size_t> sealedBefore; // a sealing of this size just before, same object
};

class SealSizes : public SealedFileTest, public ::testing::WithParamInterface<SealCase> {};

// Sizes around the block and the chunk, and several chunks: the sealed bytes and the signature must
// be those of one pass over the whole file, whatever the chunks and however the work is shared.
TEST_P(SealSizes, SealedBytesSignatureAndPadCount)
{
    const SealCase& c = GetParam();
    // An earlier sealing leaves a non-zero count behind, so a later result of 0 has to come from
    // the new sealing. Thirteen bytes leave 3, then sixteen bytes must set it back to 0.
    if (c.sealedBefore) {
        writeFile(path("before"), letters(*c.sealedBefore, 5));
        Shifr(path("before"), path("before.sealed"), path("before.sig"));
        ASSERT_NE(padCount, 0);
    }
    const std::string plain = randomBytes(c.size, static_cast<unsigned>(c.size));
    writeFile(path("plain"), plain);
    Shifr(path("plain"), path("sealed"), path("signature"));

    const Expected e = sealWithOracle(plain, key, kChain);
    const std::string sealed = readFile(path("sealed"));
    EXPECT_EQ(sealed.size(), c.sealedSize);
    // Compared as a bool so that a mismatch does not print many kilobytes of binary data.
    EXPECT_TRUE(sealed == e.sealed) << "sealed bytes differ";
    EXPECT_EQ(hex_table::toHex(readFile(path("signature"))), hex_table::toHex(e.signature));
    EXPECT_EQ(padCount, c.pad);
    // Checks the oracle against the table as well, so a slip in either one shows up.
    EXPECT_EQ(e.pad, c.pad);
}

// The sealed size is the plain size rounded up to a multiple of eight. For 5 * 16384 + 77 = 81997
// bytes, 77 % 8 = 5 leaves 3 blanks, giving 82000 = 5 * 16384 + 80. The case names become part of
// the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SealSizes,
    ::testing::Values(SealCase{"empty", 0, 0, 0, std::nullopt},
                      SealCase{"thirteen", 13, 16, 3, std::nullopt},
                      SealCase{"sixteenAfterThirteen", 16, 16, 0, 13},
                      SealCase{"oneChunk", 16384, 16384, 0, std::nullopt},
                      SealCase{"oneChunkAndOneByte", 16385, 16392, 7, std::nullopt},
                      SealCase{"smallLastChunk", 16384 + 100, 16384 + 104, 4, std::nullopt},
                      SealCase{"fiveChunksAndSome", 5 * 16384 + 77, 5 * 16384 + 80, 3, 13}),
    [](const auto& info) { return std::string(info.param.name); });

// With no bytes there is no block and no filler, so the chain is never enciphered and comes out
// exactly as it went in.
TEST_F(SealedFileTest, EmptyFileSignatureIsTheInitialChain)
{
    writeFile(path("plain"), "");
    Shifr(path("plain"), path("sealed"), path("signature"));
    EXPECT_EQ(readFile(path("sealed")), "");
    EXPECT_EQ(readFile(path("signature")), std::string(kChain.begin(), kChain.end()));
}

TEST_F(SealedFileTest, KeyVariableIsReadAtEveryUse)
{
    // 3000 is 375 whole blocks, so no filler is added and the letters come back unchanged after
    // the trim.
    const std::string plain = letters(3000, 1);
    writeFile(path("plain"), plain);
    Shifr(path("plain"), path("first"), path("first.sig"));
    key = -1234567890123LL;
    Shifr(path("plain"), path("second"), path("second.sig"));

    const Expected e = sealWithOracle(plain, key, kChain);
    EXPECT_TRUE(readFile(path("second")) == e.sealed);
    EXPECT_EQ(readFile(path("second.sig")), e.signature);
    EXPECT_NE(readFile(path("first")), readFile(path("second")));

    // Unsealing under the new key gives the text back.
    DeShifr(path("second"), path("back"));
    EXPECT_EQ(readFile(path("back")), plain);
}

TEST_F(SealedFileTest, ReadOnlyInputCanBeSealed)
{
    writeFile(path("plain"), "read only text");
    // Owner read permission only: a sealing that opened its input for reading and writing would be
    // refused here. The superuser is not held back by mode bits, which is why a second input
    // follows.
    ASSERT_EQ(::chmod(path("plain").c_str(), 0400), 0);
    Shifr(path("plain"), path("sealed"), path("signature"));
    EXPECT_EQ(readFile(path("sealed")), sealWithOracle("read only text", key, kChain).sealed);
    EXPECT_EQ(readFile(path("plain")), "read only text");

    // A file that nobody may open for writing, not even the superuser.
    if (fs::exists("/proc/version")) {
        // Files under /proc commonly report a size of zero although they have content, so this
        // also needs the input to be read to its real end.
        Shifr("/proc/version", path("sealed"), path("signature"));
        EXPECT_EQ(readFile(path("sealed")),
                  sealWithOracle(readFile("/proc/version"), key, kChain).sealed);
    }
}

TEST_F(SealedFileTest, SealedAndSignatureFilesAreOwnerOnly)
{
    writeFile(path("plain"), "secret");
    Shifr(path("plain"), path("sealed"), path("signature"));
    for (const char* name : {"sealed", "signature"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path(name).c_str(), &st), 0);
        // The mask keeps just the permission bits; the file type in st_mode would otherwise spoil
        // the comparison.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

// ---- In memory ----

// Bytes in memory seal as the same bytes in a file do, and unseal to the plain bytes with their
// filler and the sealing's signature. A cut-off last block (only a damaged file has one) stays as
// it is and is left out of the chain.
TEST_F(SealedFileTest, BytesInMemorySealAndUnsealAsTheirFile)
{
    // No bytes, less than a block, a block and a part, exact blocks, one byte over a chunk, and
    // several chunks with a partial block at the end.
    for (const std::size_t size : {0u, 1u, 13u, 16u, 16385u, 3u * 16384u + 77u}) {
        SCOPED_TRACE(size);
        const std::string plain = randomBytes(size, static_cast<unsigned>(size) + 100);
        writeFile(path("plain"), plain);
        const cipher::Sealing file =
            cipher::seal(key, kChain, path("plain"), path("sealed"), path("signature"));
        const cipher::SealedBytes memory = cipher::sealBytes(key, kChain, plain);
        const Expected e = sealWithOracle(plain, key, kChain);
        EXPECT_TRUE(memory.bytes == readFile(path("sealed")));
        EXPECT_TRUE(memory.bytes == e.sealed);
        EXPECT_EQ(hex_table::toHex(bytesOf(memory.sealing.signature)),
                  hex_table::toHex(e.signature));
        EXPECT_EQ(memory.sealing.signature, file.signature);
        EXPECT_EQ(memory.sealing.padCount, e.pad);
        EXPECT_EQ(memory.sealing.padCount, file.padCount);

        const cipher::UnsealedBytes back = cipher::unsealBytes(key, kChain, memory.bytes);
        // The in-memory unsealing takes no filler count and trims nothing, so the blanks are still
        // there: one plain byte comes back as eight.
        EXPECT_TRUE(back.plain == plain + std::string(static_cast<std::size_t>(e.pad), ' '));
        EXPECT_EQ(back.signature, file.signature);

        // Three extra bytes cannot form a block. They must come back undeciphered at the end,
        // while the signature still equals that of the undamaged bytes.
        const cipher::UnsealedBytes damaged =
            cipher::unsealBytes(key, kChain, memory.bytes + "XYZ");
        EXPECT_TRUE(damaged.plain == back.plain + "XYZ");
        EXPECT_EQ(damaged.signature, file.signature);
    }
}

// ---- Failures ----

TEST_F(SealedFileTest, MissingPlainFileLeavesNothingBehind)
{
    // A missing input must be noticed before either output is created, hence the checks that
    // neither name exists afterwards.
    EXPECT_EQ(errorOf([&] { Shifr(path("missing"), path("sealed"), path("signature")); }),
              "File not found");
    EXPECT_FALSE(fs::exists(path("sealed")));
    EXPECT_FALSE(fs::exists(path("signature")));

    EXPECT_EQ(errorOf([&] { DeShifr(path("missing"), path("plain")); }), "File not found");
    EXPECT_FALSE(fs::exists(path("plain")));
}

// A name given for a file the front door writes that is a link is never written through: the call
// fails with the run time's error, and the file the link points at stays as it was, mode and all.
TEST_F(SealedFileTest, ALinkGivenForAFileItWritesIsNeverFollowed)
{
    writeFile(path("plain"), letters(100, 2));
    Shifr(path("plain"), path("sealed"), path("signature"));
    writeFile(path("victim"), "the person's file");
    fs::permissions(path("victim"), fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::others_read);
    // Each call puts the link in the place of one output and gives ordinary names to the rest, so
    // a refusal can only be due to that link. The new names keep the sealed file made above intact
    // for the unsealing case.
    const struct {
        const char* name;
        std::function<void(const fs::path& link)> call;
    } cases[] = {
        {"unseal, the plain file", [&](const fs::path& link) { DeShifr(path("sealed"), link); }},
        {"seal, the sealed file",
         [&](const fs::path& link) { Shifr(path("plain"), link, path("signature.new")); }},
        {"seal, the signature",
         [&](const fs::path& link) { Shifr(path("plain"), path("sealed.new"), link); }},
    };
    for (const auto& c : cases) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dangling ? ", a link to nothing" : ", a link"));
            const fs::path link = path("link");
            // Removes the link itself and not its target, so the victim lives on from round to
            // round. Removing a name that does not exist is no error, which covers the first
            // round.
            fs::remove(link);
            fs::remove(path("gone"));
            // A dangling link tests creation: opening it for writing in the ordinary way would
            // create the file it names, which the check on "gone" would reveal.
            fs::create_symlink(dangling ? path("gone") : path("victim"), link);
            EXPECT_EQ(errorOf([&] { c.call(link); }), "File access denied");
            // The link must also not be replaced by a regular file; it is still there after the
            // refusal.
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(readFile(path("victim")), "the person's file");
            EXPECT_EQ(fs::status(path("victim")).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read);
            EXPECT_FALSE(fs::exists(path("gone")));
        }
    }
}

TEST_F(SealedFileTest, RefusedWriteIsAnErrorAndWritesNoSignature)
{
    // On Linux every write to this device fails as if the disk were full, so the error path runs
    // without filling a real disk.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    writeFile(path("plain"), letters(100, 2));
    EXPECT_EQ(errorOf([&] { Shifr(path("plain"), "/dev/full", path("signature")); }), "Disk full");
    EXPECT_FALSE(fs::exists(path("signature")));
}

// ---- Unsealing and the trim ----

struct RoundTrip {
    const char* name;
    std::string text;
    std::string back;
};

class TextRoundTrips : public SealedFileTest, public ::testing::WithParamInterface<RoundTrip> {};

// Sealed and unsealed in the same run, so the trim knows the filler count.
TEST_P(TextRoundTrips, UnsealingGivesTheText)
{
    const RoundTrip& c = GetParam();
    writeFile(path("plain.txt"), c.text);
    Shifr(path("plain.txt"), path("sealed"), path("signature"));
    DeShifr(path("sealed"), path("back.txt"));
    const std::string back = readFile(path("back.txt"));
    // The size is checked first and the content as a bool with a short excerpt, which keeps a
    // failure on the long texts readable.
    EXPECT_EQ(back.size(), c.back.size());
    EXPECT_TRUE(back == c.back) << back.substr(0, 200);
}

// Called separately for the input and for the expected text, so it must return the same text each
// time; the fixed seeds ensure that.
std::string manyLines()
{
    // Lines of many lengths over several chunks, one CR LF split exactly at a chunk's edge.
    std::string text;
    std::mt19937 rng(42);
    while (text.size() < 16383)
        text += letters(rng() % 90, static_cast<unsigned>(text.size())) + "\r\n";
    text.resize(16383);
    // After the cut to 16383 bytes the CR takes offset 16383, the last byte of the first
    // 16384-byte chunk, and its LF takes offset 16384, the first byte of the second.
    text += "\r\n";
    while (text.size() < 50000)
        text += letters(rng() % 400, static_cast<unsigned>(text.size())) + "\r\n";
    // Ending without a line end makes the expected text equal to the input even if no filler is
    // added, because the trim then has no final line end to drop.
    text += "last";
    return text;
}

// The trim joins lines with CR LF and writes none after the last. "line one\r\nline two\r\n" has
// 20 bytes and gets 4 blanks; these form a last line that is cut to nothing, and the CR LF before
// it stays. "abcdef\r\n" has exactly 8 bytes and no filler, so "abcdef" is itself the last line
// and its line end is lost.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextRoundTrips,
    ::testing::Values(
        RoundTrip{"crlfWithFinalLineEnd", "line one\r\nline two\r\n", "line one\r\nline two\r\n"},
        RoundTrip{"crlfWithoutFinalLineEnd", "line one\r\nline two", "line one\r\nline two"},
        RoundTrip{"thirteenBytes", "Hello,\r\nWorld", "Hello,\r\nWorld"},
        RoundTrip{"multipleOfEightLosesFinalLineEnd", "abcdef\r\n", "abcdef"},
        RoundTrip{"bareLineFeedsComeBackWithCrLf", "one\ntwo\nend", "one\r\ntwo\r\nend"},
        RoundTrip{"loneCarriageReturnDropped", "a\rbcd", "abcd"}, RoundTrip{"empty", "", ""},
        RoundTrip{"lineLongerThan255", std::string(300, 'x') + "\r\ntail",
                  std::string(300, 'x') + "\r\ntail"},
        RoundTrip{"lastLineLongerThanAChunk", "head\r\n" + letters(20001, 3),
                  "head\r\n" + letters(20001, 3)},
        RoundTrip{"manyLinesOverSeveralChunks", manyLines(), manyLines()}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrimCase {
    const char* name;
    std::string content;
    int pad;
    std::string back;
};

class Trims : public SealedFileTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(Trims, LastLineAndLineEnds)
{
    const TrimCase& c = GetParam();
    writeFile(path("plain.txt"), c.content);
    // The file is rewritten under its own name, with no sealing involved, so filler counts that do
    // not fit the content can be tried as well.
    cipher::trimTextFile(path("plain.txt"), c.pad);
    EXPECT_EQ(readFile(path("plain.txt")), c.back);
}

// The count is cut from the last line only, after lone CRs are dropped: "ab\rcd" becomes "abcd",
// and cutting 3 leaves "a". A last line shorter than the count is left whole, so "ab" survives a
// count of 3. The 0x1A literal is split in two because the letter d is a hex digit and would
// otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trims,
    ::testing::Values(TrimCase{"padZeroLeavesTheFiller", "hello   ", 0, "hello   "},
                      TrimCase{"padLongerThanLastLineKeepsIt", "line\r\nab", 3, "line\r\nab"},
                      TrimCase{"padAsLongAsLastLine", "line\r\nabc", 3, "line\r\n"},
                      TrimCase{"fillerLineEmptied", "line\r\n   ", 3, "line\r\n"},
                      TrimCase{"cutFromALineThatHadItsLineEnd", "line\r\n", 3, "l"},
                      TrimCase{"emptyLastLineKept", "a\r\n\r\n", 0, "a\r\n"},
                      TrimCase{"cutAcrossADroppedCarriageReturn", "ab\rcd", 3, "a"},
                      TrimCase{"carriageReturnAtTheEnd", "x\r", 0, "x"},
                      TrimCase{"endOfTextByteEndsIt",
                               std::string("ab\r\nc\x1A"
                                           "d\r\n",
                                           8),
                               0, "ab\r\nc"},
                      TrimCase{"cutAcrossChunks", letters(40000, 9), 5, letters(39995, 9)},
                      TrimCase{"noLines", "", 3, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SealedFileTest, TrimLeavesTheFolderAsItWas)
{
    // A person's own "tmp.txt", in the file's folder and in the working folder, is never touched,
    // and no temporary file stays behind.
    writeFile(path("tmp.txt"), "mine");
    writeFile(path("plain.txt"), "one\ntwo");
    const fs::path before = fs::current_path();
    // The trim gets a bare relative name here, so the file's folder and the working folder are the
    // same one. The working folder belongs to the whole process and is set back before the checks.
    fs::current_path(dir.path());
    cipher::trimTextFile("plain.txt", padCount);
    fs::current_path(before);

    EXPECT_EQ(readFile(path("plain.txt")), "one\r\ntwo");
    EXPECT_EQ(readFile(path("tmp.txt")), "mine");
    EXPECT_EQ(testing_support::folderEntries(dir.path()),
              (std::set<std::string>{"plain.txt", "tmp.txt"}));
}

TEST_F(SealedFileTest, UnsealingWithPadCountZeroKeepsTheFiller)
{
    writeFile(path("short.txt"), "Hello,\r\nWorld"); // 13 bytes, 3 filler blanks
    Shifr(path("short.txt"), path("sealed"), path("signature"));
    writeFile(path("other"), "sixteen bytes!!!");
    // Sixteen bytes need no filler, so this sealing replaces the count of 3 with 0 and the three
    // blanks of the first file survive its unsealing.
    Shifr(path("other"), path("other.sealed"), path("other.sig"));
    ASSERT_EQ(padCount, 0);
    DeShifr(path("sealed"), path("back.txt"));
    EXPECT_EQ(readFile(path("back.txt")), "Hello,\r\nWorld   ");
}

TEST_F(SealedFileTest, DamagedFinalPartialBlockIsPassedOnUnchanged)
{
    // Both sizes are multiples of eight, so the filler count is 0 and the trim cuts none of the
    // added bytes. With 32768 bytes, the three extra ones form a chunk of their own.
    for (std::size_t size : {16u, 2u * 16384u}) {
        SCOPED_TRACE(size);
        const std::string plain = letters(size, 4);
        writeFile(path("plain"), plain);
        Shifr(path("plain"), path("sealed"), path("signature"));
        writeFile(path("sealed"), readFile(path("sealed")) + "XYZ");
        DeShifr(path("sealed"), path("back"));
        EXPECT_TRUE(readFile(path("back")) == plain + "XYZ");
    }
}

TEST_F(SealedFileTest, UnsealingDeciphersEveryBlock)
{
    // Random bytes, so the trim may rewrite line ends; compare before the trim through the oracle.
    const std::string sealed = randomBytes(3 * 16384 + 40, 8);
    std::string text = decipherWithOracle(sealed, key);
    writeFile(path("sealed"), sealed);
    cipher::unsealTrimmed(key, 0, path("sealed"), path("back"));
    writeFile(path("expected"), text);
    // The expected text goes through the same trim with the same count, so rewritten line ends do
    // not show up as differences.
    cipher::trimTextFile(path("expected"), 0);
    EXPECT_TRUE(readFile(path("back")) == readFile(path("expected")));
}

// ---- Many threads ----

// Sizes around the file size from which the work spreads over threads, the buffers of sixteen
// chunks that the threads pass on, and the ring of eight such buffers; each sealed and unsealed
// with all the work on one thread, on two, on three and on as many as the machine has. Every
// result must be that of the one-thread pass, which the oracle checks above.
class ThreadCounts : public SealedFileTest {
protected:
    struct Result {
        std::string sealed, signature, back;
        int pad = 0;
    };

    // Runs both directions with the same thread count and reads the three files back at once,
    // since the next call writes to the same names. The inputs are opened here because the calls
    // that take a Work receive an open file instead of a path.
    Result sealAndUnseal(const std::string& text, unsigned threads)
    {
        // No progress receiver, only a thread count.
        const cipher::Work work{nullptr, threads};
        writeFile(path("plain.txt"), text);
        auto plain = runtime::BinaryFile::openRead(path("plain.txt"));
        padCount =
            cipher::seal(key, kChain, plain, path("sealed"), path("signature"), work).padCount;
        Result r{readFile(path("sealed")), readFile(path("signature")), {}, padCount};
        auto sealed = runtime::BinaryFile::openRead(path("sealed"));
        cipher::unsealTrimmed(key, padCount, sealed, path("back.txt"), work);
        r.back = readFile(path("back.txt"));
        return r;
    }
};

TEST_F(ThreadCounts, EveryCountGivesTheResultOfOneThread)
{
    constexpr std::size_t chunk = 16384;
    constexpr std::size_t buffer = 16 * chunk;
    // A buffer is 16 * 16384 = 262144 bytes. The list includes sizes just below, at and above a
    // limit, sizes with a partial last block, and 17 buffers plus a chunk, which needs more than
    // two rounds of an eight-buffer ring.
    const std::size_t sizes[] = {8 * chunk - 1,  8 * chunk,      8 * chunk + 3,      buffer - 8,
                                 buffer,         buffer + 1,     3 * buffer + 4093,  8 * buffer,
                                 8 * buffer + 5, 9 * buffer + 7, 17 * buffer + chunk};
    // The library may report 0 when it cannot tell the number of processors. The lower bound of 4
    // also keeps this count distinct from the 2 and 3 tried beside it.
    const unsigned machine = std::max(4u, std::thread::hardware_concurrency());
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        // Text lines, so the unsealed file must be the text itself.
        std::string text;
        std::mt19937 rng(static_cast<unsigned>(size));
        while (text.size() < size)
            text += letters(rng() % 120, static_cast<unsigned>(text.size())) + "\r\n";
        text.resize(size);
        const Result one = sealAndUnseal(text, 1);
        // Rounds up to whole blocks: 131071 bytes become 131072, and 131075 become 131080.
        EXPECT_EQ(one.sealed.size(), (size + 7) / 8 * 8);
        EXPECT_TRUE(one.back == text);
        for (const unsigned threads : {2u, 3u, machine}) {
            SCOPED_TRACE(threads);
            const Result many = sealAndUnseal(text, threads);
            EXPECT_TRUE(many.sealed == one.sealed);
            EXPECT_EQ(hex_table::toHex(many.signature), hex_table::toHex(one.signature));
            EXPECT_EQ(many.pad, one.pad);
            EXPECT_TRUE(many.back == text);
        }
    }
}

TEST_F(ThreadCounts, OracleAgreesOnAFileSpreadOverThreads)
{
    // Two full sixteen-chunk buffers and 13 bytes more; 13 % 8 = 5, hence the 3 filler blanks
    // expected at the end.
    const std::string plain = randomBytes(2 * 16 * 16384 + 13, 11);
    writeFile(path("plain"), plain);
    Shifr(path("plain"), path("sealed"), path("signature"));
    const Expected e = sealWithOracle(plain, key, kChain);
    EXPECT_TRUE(readFile(path("sealed")) == e.sealed);
    EXPECT_EQ(hex_table::toHex(readFile(path("signature"))), hex_table::toHex(e.signature));
    EXPECT_EQ(padCount, 3);
}

TEST_F(ThreadCounts, TheEndOfTextStopsUnsealingWhereverItIs)
{
    // 0x1A deep in a file that several threads decipher: the text ends there.
    std::string text = letters(40 * 16384, 12);
    // The rest are lower-case letters, so this is the only 0x1A. It lies in the second group of
    // sixteen chunks, and the expected text stops just before it, without the marker.
    text[21 * 16384 + 5] = 0x1A;
    writeFile(path("plain"), text);
    Shifr(path("plain"), path("sealed"), path("signature"));
    DeShifr(path("sealed"), path("back"));
    EXPECT_TRUE(readFile(path("back")) == text.substr(0, 21 * 16384 + 5));
}

// ---- Progress ----

class ScriptedProgress final : public cipher::Progress {
public:
    // Calls are counted from 1, so 0 never matches and means that nothing is cancelled.
    explicit ScriptedProgress(int cancelAtCall) : m_cancelAt(cancelAtCall) {}
    // Records the call before answering, so the cancelling call is in the list too; returning
    // false asks for the cancel. The list has no lock, so reports must arrive one at a time.
    bool report(std::uint64_t done, std::uint64_t total) override
    {
        calls.emplace_back(done, total);
        return static_cast<int>(calls.size()) != m_cancelAt;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;

private:
    int m_cancelAt;
};

TEST_F(SealedFileTest, SealReportsEveryChunkAndCanBeCancelled)
{
    const std::size_t size = 3 * 16384 + 5;
    writeFile(path("plain"), letters(size, 6));
    {
        ScriptedProgress progress(0);
        auto input = runtime::BinaryFile::openRead(path("plain"));
        padCount = cipher::seal(key, kChain, input, path("sealed"), path("signature"), {&progress})
                       .padCount;
        using Call = std::pair<std::uint64_t, std::uint64_t>;
        // Progress counts plain bytes without the filler: three full chunks, then the last five
        // bytes, ending at exactly the plain size of 49157.
        EXPECT_EQ(progress.calls,
                  (std::vector<Call>{{16384, size}, {32768, size}, {49152, size}, {size, size}}));
        EXPECT_FALSE(input.isOpen());
    }
    // The completed sealing above left a signature. It has to go, or its absence after the
    // cancelled run could not be checked.
    fs::remove(path("signature"));
    ScriptedProgress progress(2);
    auto input = runtime::BinaryFile::openRead(path("plain"));
    EXPECT_THROW(cipher::seal(key, kChain, input, path("sealed"), path("signature"), {&progress}),
                 cipher::Cancelled);
    // The second report was answered with a cancel, and no further report may follow it.
    EXPECT_EQ(progress.calls.size(), 2u);
    EXPECT_FALSE(fs::exists(path("signature")));
    EXPECT_FALSE(input.isOpen());
}

TEST_F(SealedFileTest, ProgressAndCancelAlsoOnAFileSpreadOverThreads)
{
    const std::size_t chunks = 40;
    const std::size_t size = chunks * 16384 + 9;
    writeFile(path("plain"), letters(size, 13));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> every;
    // One report per full chunk in rising order, then one for the nine bytes left over, 41 in all.
    // Work shared among threads must not reorder or merge them.
    for (std::size_t c = 1; c <= chunks; ++c)
        every.emplace_back(c * 16384, size);
    every.emplace_back(size, size);
    {
        ScriptedProgress progress(0);
        auto input = runtime::BinaryFile::openRead(path("plain"));
        padCount = cipher::seal(key, kChain, input, path("sealed"), path("signature"), {&progress})
                       .padCount;
        EXPECT_EQ(progress.calls, every);
    }
    {
        ScriptedProgress progress(0);
        auto input = runtime::BinaryFile::openRead(path("sealed"));
        cipher::unsealTrimmed(key, padCount, input, path("back"), {&progress});
        // Unsealing counts sealed bytes. The nine bytes at the end were filled up with 7 blanks to
        // 16, so the total and the final report grow by 7 while the reports for full chunks keep
        // their positions.
        every.back().first = every.back().second = size + 7;
        for (auto& call : every)
            call.second = size + 7;
        EXPECT_EQ(progress.calls, every);
        EXPECT_EQ(readFile(path("back")), letters(size, 13));
    }
    fs::remove(path("signature"));
    // The first report, the first one after a group of sixteen chunks, and the last full chunk
    // before the short remainder.
    for (int at : {1, 17, 40}) {
        SCOPED_TRACE(at);
        ScriptedProgress sealing(at);
        auto plain = runtime::BinaryFile::openRead(path("plain"));
        // Writes to another name so that the complete sealed file stays valid as input for the
        // unsealing below. The throw also leaves the filler count as it was.
        EXPECT_THROW(
            cipher::seal(key, kChain, plain, path("sealed2"), path("signature"), {&sealing}),
            cipher::Cancelled);
        EXPECT_EQ(sealing.calls.size(), static_cast<std::size_t>(at));
        EXPECT_FALSE(plain.isOpen());
        EXPECT_FALSE(fs::exists(path("signature")));
        ScriptedProgress unsealing(at);
        auto sealed = runtime::BinaryFile::openRead(path("sealed"));
        EXPECT_THROW(cipher::unsealTrimmed(key, padCount, sealed, path("back"), {&unsealing}),
                     cipher::Cancelled);
        EXPECT_EQ(unsealing.calls.size(), static_cast<std::size_t>(at));
        EXPECT_FALSE(sealed.isOpen());
    }
}

TEST_F(SealedFileTest, UnsealReportsEveryChunkAndCanBeCancelled)
{
    // A multiple of eight, so the sealed file has the same size as the plain one and the same
    // total serves for both.
    const std::size_t size = 2 * 16384 + 8;
    writeFile(path("plain"), letters(size, 7));
    Shifr(path("plain"), path("sealed"), path("signature"));
    {
        ScriptedProgress progress(0);
        auto input = runtime::BinaryFile::openRead(path("sealed"));
        cipher::unsealTrimmed(key, padCount, input, path("back"), {&progress});
        using Call = std::pair<std::uint64_t, std::uint64_t>;
        EXPECT_EQ(progress.calls, (std::vector<Call>{{16384, size}, {32768, size}, {size, size}}));
        EXPECT_EQ(readFile(path("back")), letters(size, 7));
        EXPECT_FALSE(input.isOpen());
    }
    // Cancelled at the first chunk and at the last: the input is closed, and no temporary file
    // is left beside the output.
    for (int at : {1, 3}) {
        SCOPED_TRACE(at);
        ScriptedProgress progress(at);
        auto input = runtime::BinaryFile::openRead(path("sealed"));
        EXPECT_THROW(cipher::unsealTrimmed(key, padCount, input, path("back"), {&progress}),
                     cipher::Cancelled);
        EXPECT_EQ(progress.calls.size(), static_cast<std::size_t>(at));
        EXPECT_FALSE(input.isOpen());
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_FALSE(runtime::FileReplacement::isWorkFileName(entry.path().filename().string()))
                << entry.path();
    }
}

} // namespace
