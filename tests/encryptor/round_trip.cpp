// SPDX-License-Identifier: GPL-3.0-or-later
// Texts come back byte for byte: through the encryptor's commands in one run and in a later one,
// and through the command line of the program in processes of their own. The sealed bytes and the
// signature are those of plain DES as the standard writes it (the oracle that the cipher tests
// hold to the published vectors): the blocks of the text and its blank filler one by one, the
// signature chained over them from the encryptor's own value.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DesOracle.h"
#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "encryptor/Encryptor.h"
#include "runtime/Messages.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

struct Text {
    std::string name;
    std::string bytes;
};

std::vector<Text> texts()
{
    std::vector<Text> t = {
        {"empty", ""},
        {"LF lines", "one\ntwo\nthree\n"},
        {"CR LF lines", "one\r\ntwo\r\nthree\r\n"},
        {"LF and CR LF in one text", "a\r\nb\nc\r\n\nd"},
        {"Russian UTF-8, LF", "Привет, мир!\nСъешь же ещё этих мягких французских булок.\n"},
        {"Russian UTF-8, CR LF, no last line end", "Ключ 1\r\nключ 2"},
        {"blank lines only", "\n\n\r\n\n"},
        {"blanks inside and before line ends", "a  b  \n  c \r\nd"},
        {"line of 1 byte", "x"},
        {"lines of 1 byte", "x\ny\n"},
        {"line of 255 bytes", std::string(255, 'a') + "\n" + std::string(255, 'b')},
        {"line of 256 bytes", std::string(256, 'c') + "\r\n" + std::string(256, 'd') + "\n"},
        {"line of 10 000 bytes", std::string(10'000, 'e') + "\n" + std::string(10'000, 'f')},
    };
    for (std::size_t r = 0; r < 8; ++r) {
        // Remainder r modulo 8, with a line end at the very end and without one.
        const std::string head = "строка\n";
        const auto fill = [&](std::size_t around) { return (r + 64 - around % 8) % 8 + 16; };
        const std::string ended = head + std::string(fill(head.size() + 1), 'g') + "\n";
        const std::string open = head + std::string(fill(head.size()), 'h');
        EXPECT_EQ(ended.size() % 8, r);
        EXPECT_EQ(open.size() % 8, r);
        t.push_back({"length " + std::to_string(ended.size()) + ", ends with LF", ended});
        t.push_back({"length " + std::to_string(open.size()) + ", no line end", open});
    }
    // Big enough for the threads of the pipeline, whose chain must agree with the sealing's.
    std::string big;
    for (int i = 0; big.size() < 300'000; ++i)
        big += "Строка " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    t.push_back({"300 KB of Russian lines", big + "конец"});
    return t;
}

// DES-ECB of the text and its blank filler, and the chain over the same blocks.
struct Sealed {
    std::string bytes;
    std::string signature;
};
Sealed oracleSeal(const std::string& text, std::int64_t key)
{
    std::uint8_t keyBytes[8];
    for (int i = 0; i < 8; ++i)
        keyBytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(key) >> (8 * i));
    std::string padded = text;
    padded.append((8 - text.size() % 8) % 8, ' ');
    Sealed result;
    std::uint8_t chain[8];
    std::copy(tessik::kEncryptorChain.begin(), tessik::kEncryptorChain.end(), chain);
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(padded.data() + i);
        std::uint8_t out[8];
        des_oracle::desBlock(block, out, keyBytes, true);
        result.bytes.append(reinterpret_cast<const char*>(out), 8);
        std::uint8_t mixed[8];
        for (int k = 0; k < 8; ++k)
            mixed[k] = chain[k] ^ block[k];
        des_oracle::desBlock(mixed, chain, keyBytes, true);
    }
    result.signature.assign(reinterpret_cast<const char*>(chain), 8);
    return result;
}

constexpr std::int64_t kKey = -4'321'987'654'321; // negative: the two's-complement pattern
constexpr const char* kKeyText = "-4321987654321";

class RoundTrip : public testing::Test {
protected:
    RoundTrip()
    {
        fs::create_directories(in);
        fs::create_directories(out);
    }

    // One run of the program: its own state, the key set as the key dialog sets it.
    struct Run {
        explicit Run() { encryptor.setKeyFromText(kKeyText); }
        testing_support::RecordingMessages messages;
        testing_support::FakeEncryptorUi ui;
        testing_support::FakeEncryptorServices fakes;
        tessik::Encryptor encryptor{ui, fakes.services(messages)};

        tessik::Encryptor::Outcome encode(const fs::path& from, const fs::path& to)
        {
            ui.openDialog.choose(from);
            ui.saveDialog.choose(to);
            return encryptor.encode();
        }
        tessik::Encryptor::Outcome decode(const fs::path& from, const fs::path& to)
        {
            ui.openDialog.choose(from);
            ui.saveDialog.choose(to);
            return encryptor.decode();
        }
        bool quiet() const
        {
            return messages.messages.empty() && messages.errors.empty() && ui.questions.empty() &&
                   ui.notices.empty();
        }
    };

    testing_support::TempDir dir;
    const fs::path in = dir / "in";
    const fs::path out = dir / "out";
};

TEST_F(RoundTrip, EveryTextComesBackWholeInTheSameRunAndInALaterOne)
{
    for (const Text& text : texts()) {
        SCOPED_TRACE(text.name);
        writeFile(in / "text.txt", text.bytes);
        const Sealed expected = oracleSeal(text.bytes, kKey);

        Run first;
        ASSERT_EQ(first.encode(in / "text.txt", out / "sealed"),
                  tessik::Encryptor::Outcome::Written);
        EXPECT_TRUE(readFile(out / "sealed") == expected.bytes) << "sealed bytes";
        EXPECT_EQ(readFile(out / "signature.ini"), expected.signature);
        ASSERT_EQ(first.decode(out / "sealed", out / "same-run.txt"),
                  tessik::Encryptor::Outcome::Written);
        EXPECT_TRUE(readFile(out / "same-run.txt") == text.bytes) << "same run";
        EXPECT_TRUE(first.quiet());

        Run later;
        ASSERT_EQ(later.decode(out / "sealed", out / "later.txt"),
                  tessik::Encryptor::Outcome::Written);
        EXPECT_TRUE(readFile(out / "later.txt") == text.bytes) << "later run";
        EXPECT_TRUE(later.quiet());
        if (HasFailure())
            return;
    }
}

TEST_F(RoundTrip, EveryTextComesBackWholeThroughTheCommandLine)
{
    const fs::path tessik = fs::path(BIN_DIR) / "tessik";
    for (const Text& text : texts()) {
        SCOPED_TRACE(text.name);
        writeFile(in / "text.txt", text.bytes);
        const Sealed expected = oracleSeal(text.bytes, kKey);

        const auto encoded = testing_support::runProgram(
            tessik, {"encode", "--key", kKeyText, "in/text.txt", "out/sealed"}, dir.path(),
            dir.path());
        EXPECT_EQ(encoded.status, 0) << encoded.err;
        EXPECT_EQ(encoded.err, "");
        EXPECT_TRUE(readFile(out / "sealed") == expected.bytes) << "sealed bytes";
        EXPECT_EQ(readFile(out / "signature.ini"), expected.signature);

        const auto decoded = testing_support::runProgram(
            tessik, {"decode", "--key=" + std::string(kKeyText), "out/sealed", "out/back.txt"},
            dir.path(), dir.path());
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.err, "");
        EXPECT_TRUE(readFile(out / "back.txt") == text.bytes) << "decoded text";
        if (HasFailure())
            return;
    }
}

} // namespace
