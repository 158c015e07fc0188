// SPDX-License-Identifier: GPL-3.0-or-later
// Keys a person can keep: the window's notice of the public key, the note below a drawn key, the
// offer to keep the key as the default, and the window's word after each command.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "SettingsCases.h"
#include "TempDir.h"
#include "TessikQtEnvironment.h"
#include "encryptor/Encryptor.h"
#include "encryptor/WindowTexts.h"
#include "encryptor/window/StartKey.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

class KeyNotices : public testing::Test {
protected:
    KeyNotices() { start(tessik::kDeliveredDefaultKey); }

    void start(std::int64_t defaultKey)
    {
        Form1.reset();
        Form2 = std::make_unique<tessik::TForm2>(program, messages);
        Form1 = std::make_unique<tessik::TForm1>(program, messages, defaultKey);
        Form1->show();
    }
    ~KeyNotices() override
    {
        Form1.reset();
        Form2.reset();
    }

    // Opens the dialog by clicking the label, as a person would, and replaces whatever it shows
    // with the given text. The ASSERT ends only this helper; the calling test goes on after a
    // failure here.
    void openWith(const QString& key)
    {
        QTest::mouseClick(Form1->Label1, Qt::LeftButton);
        ASSERT_TRUE(Form2->isVisible());
        Form2->Edit1->selectAll();
        Form2->Edit1->insert(key);
    }
    void ok() { QTest::mouseClick(Form2->Button1, Qt::LeftButton); }
    // Asks for visibility relative to the form, so the answer is about the label's own state and
    // does not depend on the form being on screen.
    bool noticeShown() const { return Form1->Label_key->isVisibleTo(Form1.get()); }

    testing_support::TempDir dir;
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor program{ui, fakes.services(messages)};
    std::unique_ptr<tessik::TForm2> Form2;
    std::unique_ptr<tessik::TForm1> Form1;
};

TEST_F(KeyNotices, TheWindowSaysSoWhileThePublicKeyIsInUse)
{
    EXPECT_EQ(Form1->Label_key->text().toStdString(), tessik::kPublicKeyNotice);
    EXPECT_TRUE(noticeShown()) << "from the start";
    // The steps build on each other, since the key carries over. The third and the fifth are one
    // number, in decimal and in hexadecimal, so the notice has to follow the key's value and not
    // its spelling.
    const struct {
        QString typed;
        bool shown;
    } steps[] = {
        {QStringLiteral("42"), false},
        {QStringLiteral("12x"), false}, // refused: the key stays 42
        {QStringLiteral("6502211126786525295"), true},
        {QStringLiteral("$1"), false},
        {QStringLiteral("0x5A3C7E91D2B4086F"), true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.typed.toStdString());
        openWith(s.typed);
        ok();
        EXPECT_EQ(noticeShown(), s.shown);
        // Closes the dialog even if OK left it open, so that openWith's visibility check in the
        // next step proves a new opening.
        Form2->hide();
    }
    // A run whose default key is the person's own says nothing of the kind.
    start(42);
    EXPECT_FALSE(noticeShown());
}

// The window starts with the key of the settings file; a file it must not or cannot read is said
// in an error box that names it, and the run goes on with the public key, which the window says.
TEST_F(KeyNotices, TheStartKeyComesFromEveryKindOfSettingsFileOrTheBoxSaysWhyNot)
{
    using testing_support::SettingTaken;
    const std::string key = "918273645";
    for (const testing_support::SettingsCase& c : testing_support::settingsCases()) {
        SCOPED_TRACE(c.name);
        if (testing_support::skipped(c))
            continue;
        testing_support::TempDir folder;
        const fs::path file = folder / "settings.ini";
        c.make(file, tessik::kDefaultKeySetting, key, "12345");
        messages = {};
        const tessik::StartKey startKey(file);
        start(startKey.key());
        startKey.tell(messages);
        EXPECT_EQ(program.CurrentKey,
                  c.taken == SettingTaken::Wanted ? std::stoll(key) : tessik::kDeliveredDefaultKey);
        EXPECT_EQ(noticeShown(), c.taken != SettingTaken::Wanted);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(messages.errorBoxes,
                  c.taken == SettingTaken::Refused
                      ? std::vector<std::string>{"File access denied.\nФайл: " + file.string() +
                                                 " — чтение настроек."}
                      : std::vector<std::string>{});
    }

    // An entry that is no key: said in a box, never with what the entry holds.
    const fs::path file = dir / "settings.ini";
    writeFile(file, "[General]\nDefaultKey=9182x\n");
    messages = {};
    const tessik::StartKey startKey(file);
    start(startKey.key());
    startKey.tell(messages);
    EXPECT_EQ(program.CurrentKey, tessik::kDeliveredDefaultKey);
    EXPECT_EQ(messages.messages,
              std::vector<std::string>{tessik::malformedDefaultKeyText(file.string())});
    EXPECT_TRUE(messages.errorBoxes.empty());
}

TEST_F(KeyNotices, ADrawnKeyAsksToBeWrittenDownUntilTheDialogCloses)
{
    openWith(QStringLiteral("42"));
    EXPECT_FALSE(Form2->Label_note->isVisibleTo(Form2.get()));
    QTest::mouseClick(Form2->Button_generate, Qt::LeftButton);
    EXPECT_TRUE(Form2->Label_note->isVisibleTo(Form2.get()));
    EXPECT_EQ(Form2->Label_note->text().toStdString(), tessik::kWriteKeyDownNotice);
    ok();
    EXPECT_FALSE(Form2->isVisible());
    // Typing a key by hand after a reopening must not bring back the note that belonged to the
    // drawn key.
    openWith(QStringLiteral("42"));
    EXPECT_FALSE(Form2->Label_note->isVisibleTo(Form2.get()));
}

TEST_F(KeyNotices, TheKeyIsKeptAsTheDefaultOnlyWhenAskedInAnOwnerOnlyFile)
{
    // The test does not create the config folder, so keeping the key has to make it as well as the
    // file.
    const fs::path settings = dir / "config" / "settings.ini";
    EXPECT_FALSE(Form2->CheckBox_default->isVisibleTo(Form2.get()))
        << "no offer without a settings file";
    Form2->setSettingsFile(settings);
    EXPECT_TRUE(Form2->CheckBox_default->isVisibleTo(Form2.get()));

    // Not asked: nothing is written.
    openWith(QStringLiteral("42"));
    ok();
    EXPECT_FALSE(fs::exists(settings));

    // Typed in hexadecimal and stored in decimal: $FF becomes 255 both in the program and in the
    // file.
    openWith(QStringLiteral("$FF"));
    Form2->CheckBox_default->setChecked(true);
    ok();
    EXPECT_EQ(program.CurrentKey, 255);
    EXPECT_EQ(readFile(settings), "[General]\nDefaultKey=255\n");
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Closes the loop: the text just written reads back as the same key at a later start.
    EXPECT_EQ(tessik::defaultKeyFromSetting("255"), 255);
    EXPECT_EQ(messages.messages, std::vector<std::string>{tessik::keptDefaultText(settings)});
    EXPECT_TRUE(messages.errors.empty());

    // Each opening asks again; a key drawn and kept replaces the one kept before, other entries
    // of the file stay.
    writeFile(settings, "[General]\nDefaultKey=255\n[Other]\nA=1\n");
    openWith(QStringLiteral("42"));
    EXPECT_FALSE(Form2->CheckBox_default->isChecked());
    QTest::mouseClick(Form2->Button_generate, Qt::LeftButton);
    // Read before OK, while the field still holds the drawn key, to compare it with what the
    // program took.
    const std::string drawn = Form2->Edit1->text().toStdString();
    Form2->CheckBox_default->setChecked(true);
    ok();
    // In decimal, as the key dialog shows it: a drawn key may begin with zeros.
    EXPECT_EQ(program.CurrentKey, std::stoll(drawn));
    EXPECT_EQ(readFile(settings),
              "[General]\nDefaultKey=" + std::to_string(program.CurrentKey) + "\n[Other]\nA=1\n");
    // Goes through the messages of both savings, since the list is not cleared in between.
    for (const std::string& text : messages.messages)
        EXPECT_EQ(text.find(std::to_string(program.CurrentKey)), std::string::npos)
            << "never the key in a box";
}

// Of two entries of the key, the one that every reader takes is replaced and the other goes:
// the next start takes the key kept.
TEST_F(KeyNotices, AKeyKeptOverTwoEntriesLeavesOneThatTheNextStartTakes)
{
    const fs::path settings = dir / "settings.ini";
    writeFile(settings, "[General]\nDefaultKey=1\nOther=x\nDefaultKey=2\n[Extra]\nDefaultKey=3\n");
    ASSERT_EQ(tessik::StartKey(settings).key(), 2);
    Form2->setSettingsFile(settings);
    openWith(QStringLiteral("77"));
    Form2->CheckBox_default->setChecked(true);
    ok();
    EXPECT_EQ(readFile(settings), "[General]\nOther=x\nDefaultKey=77\n[Extra]\nDefaultKey=3\n");
    EXPECT_EQ(tessik::StartKey(settings).key(), 77);
}

TEST_F(KeyNotices, ASettingsFileThatIsALinkIsLeftAloneAndSaidSo)
{
    const fs::path target = dir / "elsewhere.ini";
    writeFile(target, "A=1\n");
    const fs::path settings = dir / "settings.ini";
    fs::create_symlink(target, settings);
    Form2->setSettingsFile(settings);

    openWith(QStringLiteral("42"));
    Form2->CheckBox_default->setChecked(true);
    ok();
    // The path in the box is the link's own, not that of the file it points to.
    EXPECT_EQ(messages.errorBoxes,
              std::vector<std::string>{"File access denied.\nФайл: " + settings.string() +
                                       " — запись настройки."});
    // Two ways of writing are ruled out here: through the link, which would change the target, and
    // by putting a new file in its place, which would remove the link.
    EXPECT_EQ(readFile(target), "A=1\n");
    EXPECT_TRUE(fs::is_symlink(settings));
    // The key itself was taken; the dialog stays open so the person sees what was not kept.
    EXPECT_EQ(program.CurrentKey, 42);
    EXPECT_TRUE(Form2->isVisible());
}

TEST_F(KeyNotices, AfterEachCommandTheWindowSaysWhereTheOutputWentOrNothing)
{
    writeFile(dir / "text.txt", "abc\r\ndefg\r\nhi");
    const struct {
        const char* name;
        QPushButton* button;
        fs::path input;
        std::optional<fs::path> output;
        std::string status;
    } steps[] = {
        {"encode", Form1->Button1, dir / "text.txt", dir / "sealed.enc",
         tessik::doneText(tessik::Command::Encode, dir / "sealed.enc")},
        {"decode", Form1->Button2, dir / "sealed.enc", dir / "plain.txt",
         tessik::doneText(tessik::Command::Decode, dir / "plain.txt",
                          tessik::Encryptor::SignatureUse{dir / "sealed.enc.sig", true})},
        {"cancelled", Form1->Button1, dir / "text.txt", std::nullopt, ""},
        {"refused", Form1->Button1, dir / "text.txt", dir / "text.txt", ""},
        {"failed", Form1->Button2, dir / "missing.enc", dir / "x.txt", ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ui.openDialog.choose(s.input);
        if (s.output)
            ui.saveDialog.choose(*s.output);
        else
            ui.saveDialog.cancel();
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(Form1->Label_status->text().toStdString(), s.status);
    }
    EXPECT_EQ(readFile(dir / "plain.txt"), "abc\r\ndefg\r\nhi");
}

TEST_F(KeyNotices, ALongOutputNameMakesTheWindowTallerUntilTheNextWord)
{
    // Long enough to need several lines in the label. The folders must exist, because the encode
    // really writes there.
    const fs::path deep =
        dir / "очень длинное имя папки" / "и ещё одна папка с длинным именем" / "и третья папка";
    fs::create_directories(deep);
    writeFile(dir / "text.txt", "abc\r\n");
    const int height = Form1->height();
    ui.openDialog.choose(dir / "text.txt");
    ui.saveDialog.choose(deep / "зашифрованный текст с длинным именем.enc");
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    const QString done = Form1->Label_status->text();
    EXPECT_EQ(done.toStdString(),
              tessik::doneText(tessik::Command::Encode,
                               deep / "зашифрованный текст с длинным именем.enc"));
    EXPECT_EQ(Form1->Label_status->toolTip(), done);
    EXPECT_GT(Form1->height(), height);
    // The label must be at least as high as its wrapped text needs at its present width, and the
    // next check keeps its lower edge inside the window. Together they rule out a cut-off path.
    EXPECT_GE(Form1->Label_status->height(),
              Form1->Label_status->heightForWidth(Form1->Label_status->width()));
    EXPECT_LE(Form1->Label_status->geometry().bottom(), Form1->height());

    // Cancelling the open dialog empties the status, and the window must return to exactly its
    // former height, not just shrink.
    ui.openDialog.cancel();
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    EXPECT_TRUE(Form1->Label_status->text().isEmpty());
    EXPECT_EQ(Form1->height(), height);
}

} // namespace
