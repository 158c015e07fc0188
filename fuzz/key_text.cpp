// SPDX-License-Identifier: GPL-3.0-or-later
// The key dialog's text to key. Any text either becomes the key or is refused with the
// conversion error naming the text, and then the key stays as it was. The key's own decimal text
// reads back to the same key, and a key that came from a hexadecimal pattern is that pattern.

#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "FuzzSupport.h"
#include "encryptor/Encryptor.h"
#include "runtime/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // The window is never asked for anything here.
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor encryptor(ui, fakes.services(messages));
    const auto before = input.ConsumeIntegral<std::int64_t>();
    encryptor.CurrentKey = before;
    const std::string text = input.ConsumeRemainingBytesAsString();

    bool accepted = false;
    std::int64_t expected = 0;
    try {
        expected = runtime::strToInt64(text);
        accepted = true;
    } catch (const runtime::ConvertError&) {
    }

    try {
        encryptor.setKeyFromText(text);
        fuzzing::require(accepted, "the dialog took a key the conversion refuses");
        fuzzing::require(encryptor.CurrentKey == expected,
                         "the dialog's key differs from the text's value");
    } catch (const runtime::ConvertError& e) {
        fuzzing::require(!accepted, "the dialog refused a valid key text");
        fuzzing::require(fuzzing::sameMessage(e, "'" + text + "' is not a valid integer value"),
                         "the refusal does not name the text");
        fuzzing::require(encryptor.CurrentKey == before, "a refused text changed the key");
    }

    // What the encryptor window puts into the field reads back to the same key.
    const std::int64_t key = encryptor.CurrentKey;
    encryptor.setKeyFromText(encryptor.keyText());
    fuzzing::require(encryptor.CurrentKey == key, "the key's own text gives another key");
    // The default key's setting: a refused text falls back to the delivered key.
    bool valid = false;
    const std::int64_t fallback = tessik::defaultKeyFromSetting(text, &valid);
    fuzzing::require(valid == accepted, "the setting and the dialog judge a text differently");
    fuzzing::require(fallback == (accepted ? expected : tessik::kDeliveredDefaultKey),
                     "a setting's key is neither its value nor the delivered one");
    return 0;
}
