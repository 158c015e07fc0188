// SPDX-License-Identifier: GPL-3.0-or-later
// The encryptor's error boxes: the run time's text on the first line, and below it the file and
// the step of the encode or decode that failed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "TempDir.h"
#include "encryptor/Encryptor.h"
#include "runtime/Messages.h"

namespace {

namespace fs = std::filesystem;
using testing_support::writeFile;

TEST(TessikErrorBoxes, NameTheFileAndTheStep)
{
    testing_support::TempDir dir;
    const fs::path in = dir / "in";
    const fs::path out = dir / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    writeFile(in / "text.txt", "abc\r\ndefg\r\nhi");

    struct Case {
        const char* name;
        bool encode;
        fs::path input;
        fs::path output;
        std::function<void()> prepare;
        std::string box;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"input missing", true, in / "missing.txt", out / "x.txt", nothing,
         "File not found.\nФайл: " + (in / "missing.txt").string() +
             " — открытие исходного файла."},
        {"input missing, decoding", false, in / "missing.txt", out / "x.txt", nothing,
         "File not found.\nФайл: " + (in / "missing.txt").string() +
             " — открытие исходного файла."},
        {"input in the working folder is named relative to it", true, "no-such-input.txt",
         out / "x.txt", nothing,
         "File not found.\nФайл: no-such-input.txt — открытие исходного файла."},
        {"output folder missing", true, in / "text.txt", out / "none" / "x.txt", nothing,
         "File not found.\nФайл: " + (out / "none" / "x.txt").string() +
             " — запись результата кодирования."},
        {"output is a folder, decoding", false, in / "text.txt", out / "folder.txt",
         [&] { fs::create_directories(out / "folder.txt"); },
         "File access denied.\nФайл: " + (out / "folder.txt").string() +
             " — запись результата раскодирования."},
        {"signature is a folder", true, in / "text.txt", out / "sealed.txt",
         [&] { fs::create_directories(out / "signature.ini"); },
         "File access denied.\nФайл: " + (out / "signature.ini").string() + " — запись подписи."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        testing_support::RecordingMessages messages;
        testing_support::FakeEncryptorUi ui;
        testing_support::FakeEncryptorServices fakes;
        tessik::Encryptor encryptor(ui, fakes.services(messages));
        encryptor.CurrentKey = 0x1234567890ABCDEF;
        ui.openDialog.answers = {c.input};
        ui.saveDialog.answers = {c.output};
        runtime::guarded(messages, [&] {
            if (c.encode)
                encryptor.encode();
            else
                encryptor.decode();
        });
        EXPECT_EQ(messages.errorBoxes, std::vector<std::string>{c.box});
        for (const std::string& box : messages.errorBoxes)
            EXPECT_EQ(box.find(encryptor.keyText()), std::string::npos) << "never the key";
    }
}

} // namespace
