// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the encryptor window and the key dialog, run on the program without widgets:
// the windows are plain values that record what the handlers show.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "TempDir.h"
#include "encryptor/Encryptor.h"
#include "encryptor/EncryptorUi.h"
#include "encryptor/FileChoice.h"
#include "runtime/RuntimeError.h"

namespace {

// Stands in for the window by keeping the last value it was given. The starting values are chosen
// to show a call: status begins as "untouched", so an emptied line differs from one never set, and
// focused begins at Decode, so a change to Encode is visible.
class PlainWindow final : public tessik::EncryptorWindow {
public:
    void setStatus(const std::string& text) override { status = text; }
    void setPublicKeyNoticeShown(bool shown) override { publicKeyNotice = shown; }
    void focusCommand(tessik::Command command) override { focused = command; }
    void closeWindow() override { closed = true; }
    tessik::FileChoice& fileChoice() override { return choice; }

    std::string status = "untouched";
    bool publicKeyNotice = false;
    tessik::Command focused = tessik::Command::Decode;
    bool closed = false;
    tessik::FileChoice choice;
};

// The field serves both ways: a test types a key by setting it, and a handler shows one through
// showKey(). Opening and putting away are counted, so a test can tell one call from two or none.
class PlainKeyDialog final : public tessik::KeyDialogWindow {
public:
    std::string keyText() const override { return field; }
    void showKey(const std::string& text) override { field = text; }
    bool keepAsDefault() const override { return keep; }
    void setKeepAsDefault(bool value) override { keep = value; }
    void setWriteDownNoteShown(bool shown) override { note = shown; }
    void open() override { ++opened; }
    void putAway() override { ++putAways; }
    void tell(const std::string& text) override { told.push_back(text); }

    std::string field;
    bool keep = false;
    bool note = false;
    int opened = 0;
    int putAways = 0;
    std::vector<std::string> told;
};

constexpr std::int64_t kOwnKey = 123456789;

// The constructor body runs when all members exist, so the encryptor can be given the addresses of
// the window and the dialog. They are attached before FormCreate() because that call already sets
// the notice in the window.
struct WindowHandlers : testing::Test {
    WindowHandlers()
    {
        encryptor.attachWindow(&window);
        encryptor.attachKeyDialog(&dialog);
        encryptor.FormCreate(kOwnKey);
    }

    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor encryptor{ui, fakes.services(messages)};
    PlainWindow window;
    PlainKeyDialog dialog;
};

TEST_F(WindowHandlers, FormCreateSetsTheKeyAndSaysWhenItIsThePublicOne)
{
    EXPECT_EQ(encryptor.CurrentKey, kOwnKey);
    EXPECT_FALSE(window.publicKeyNotice);
    encryptor.FormCreate(tessik::kDeliveredDefaultKey);
    EXPECT_TRUE(window.publicKeyNotice);
}

TEST_F(WindowHandlers, GenerateShowsAKeyFromTheServicesAndKeepsTheCurrentOne)
{
    // The leading zero has to survive on the way to the dialog, so the key is shown as the text
    // that was drawn and not as a number printed again.
    fakes.keys = {"012345678012345"};
    encryptor.Form2Button_generateClick();
    EXPECT_EQ(fakes.keyDraws, 1);
    EXPECT_EQ(dialog.field, "012345678012345");
    EXPECT_TRUE(dialog.note);
    EXPECT_EQ(encryptor.CurrentKey, kOwnKey) << "the key changes at Ok";
    EXPECT_EQ(dialog.putAways, 0);
}

// The second row types the delivered key in hexadecimal, so both notations are accepted and the
// notice follows the value, not the spelling. A refused text leaves the key, the notice and the
// open dialog as they were.
TEST_F(WindowHandlers, OkTakesTheTypedKeyOrRefusesItWithoutQuotingIt)
{
    const struct {
        const char* typed;
        bool taken;
        std::int64_t key;
        bool notice;
    } cases[] = {
        {"42", true, 42, false},
        {"0x5A3C7E91D2B4086F", true, tessik::kDeliveredDefaultKey, true},
        {"4711x", false, kOwnKey, false},
        {"", false, kOwnKey, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Puts the key and the notice back, so that a row expecting kOwnKey does not see the key
        // taken by the row before.
        encryptor.FormCreate(kOwnKey);
        dialog.putAways = 0;
        dialog.field = c.typed;
        if (c.taken) {
            encryptor.Form2Button1Click();
        } else {
            try {
                encryptor.Form2Button1Click();
                ADD_FAILURE() << "taken";
            } catch (const runtime::ConvertError& e) {
                // An empty text is found at position 0 of any string, so the search would fail for
                // the empty row whatever the message says.
                if (*c.typed != '\0') {
                    EXPECT_EQ(std::string(e.what()).find(c.typed), std::string::npos);
                }
            }
        }
        EXPECT_EQ(encryptor.CurrentKey, c.key);
        EXPECT_EQ(window.publicKeyNotice, c.notice);
        EXPECT_EQ(dialog.putAways, c.taken ? 1 : 0) << "a refused key keeps the dialog open";
    }
}

TEST_F(WindowHandlers, OkKeepsTheKeyOnlyWhenTheOfferIsTakenAndASettingsFileIsKnown)
{
    testing_support::TempDir dir;
    const std::filesystem::path settings = dir / "settings.ini";
    dialog.field = "42";
    dialog.keep = true;
    // There is no settings file yet, so this Ok must leave the offer ticked. The test does not set
    // it again, and the second Ok below relies on it to store 43.
    encryptor.Form2Button1Click();
    EXPECT_FALSE(std::filesystem::exists(settings));
    EXPECT_TRUE(dialog.told.empty()) << "no settings file, no offer";

    encryptor.setSettingsFile(settings);
    dialog.field = "43";
    encryptor.Form2Button1Click();
    EXPECT_EQ(tessik::readDefaultKey(settings).key, 43);
    EXPECT_FALSE(dialog.keep) << "the offer is taken for one Ok";
    ASSERT_EQ(dialog.told.size(), 1U);
    // The box names the settings file, whose folder's drawn name may hold the same digits.
    std::string shown = dialog.told[0];
    if (const std::size_t at = shown.find(settings.string()); at != std::string::npos)
        shown.erase(at, settings.string().size());
    EXPECT_EQ(shown.find("43"), std::string::npos) << "the box never shows the key: " << shown;
}

// Button1Click() is the encode command. An answer of no to the public key question stops it before
// any file is chosen and opens the key dialog with the current key in decimal. As the answer was
// no, the second click asks again.
TEST_F(WindowHandlers, SetKeyAnswerOfThePublicKeyQuestionOpensTheKeyDialog)
{
    testing_support::TempDir dir;
    testing_support::writeFile(dir / "text.txt", "a text\n");
    encryptor.FormCreate(tessik::kDeliveredDefaultKey);
    ui.publicKeyAnswer = false;
    ui.openDialog.choose(dir / "text.txt");
    encryptor.Button1Click();
    EXPECT_EQ(ui.publicKeyQuestions, 1);
    EXPECT_EQ(ui.openDialog.shown, 0) << "nothing is encoded";
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_EQ(dialog.field, std::to_string(tessik::kDeliveredDefaultKey));

    // Without a key dialog (the command line) the answer only stops the encode.
    encryptor.detachKeyDialog(&dialog);
    encryptor.Button1Click();
    EXPECT_EQ(ui.publicKeyQuestions, 2);
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_TRUE(messages.errors.empty());
}

// Button2Click() is the decode command. The error for the missing file is shown once through the
// messages and does not leave the handler, so the status is still updated afterwards.
TEST_F(WindowHandlers, ACommandsFailureIsShownAndTheStatusStillFollows)
{
    testing_support::TempDir dir;
    ui.openDialog.choose(dir / "missing.txt");
    encryptor.Button2Click();
    ASSERT_EQ(messages.errors.size(), 1U);
    EXPECT_EQ(window.status, "") << "no output, no file given: the line is emptied";
}

TEST_F(WindowHandlers, AGivenFileIsChosenForItsCommandAndFocused)
{
    testing_support::TempDir dir;
    testing_support::writeFile(dir / "notes.txt", "a text\n");
    encryptor.chooseFile(dir / "notes.txt");
    // An assertion that ends the test, because the next line reads the value and must not do so
    // when there is none.
    ASSERT_TRUE(window.choice.preselected());
    EXPECT_EQ(*window.choice.preselected(), dir / "notes.txt");
    EXPECT_EQ(window.focused, tessik::Command::Encode);
    EXPECT_NE(window.status.find("notes.txt"), std::string::npos);
}

// A detach counts only for the object that is attached. With another window's address it changes
// nothing, so the exit still closes the first window and the label still opens the first dialog.
TEST_F(WindowHandlers, DetachingAnotherWindowKeepsTheAttachedOne)
{
    PlainWindow other;
    PlainKeyDialog otherDialog;
    encryptor.detachWindow(&other);
    encryptor.detachKeyDialog(&otherDialog);
    encryptor.Button_ExitClick();
    EXPECT_TRUE(window.closed);
    encryptor.Label1Click();
    EXPECT_EQ(dialog.opened, 1);

    // Without its window a handler fails as an error, never as a crash.
    encryptor.detachWindow(&window);
    EXPECT_THROW(encryptor.Button_ExitClick(), std::logic_error);
}

} // namespace
