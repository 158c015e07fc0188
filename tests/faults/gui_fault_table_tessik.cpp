// SPDX-License-Identifier: GPL-3.0-or-later
// The fault table over tessik's window: the encode and the decode through its buttons, the key
// the window starts with and the key dialog's "keep as default", each file they read or write
// under each fault of the table; and the window's encode and decode killed at each counted file
// operation, in a child process.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "FaultTable.h"
#include "KillSwitch.h"
#include "TempDir.h"
#include "TessikQtEnvironment.h"
#include "encryptor/Encryptor.h"
#include "encryptor/window/StartKey.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"
#include "runtime/FileReplacement.h"
#include "runtime/SettingsFile.h"

namespace {

namespace fs = std::filesystem;
using fault_table::Expect;
using fault_table::Fault;
using testing_support::readFile;
using testing_support::writeFile;

// A key of the person's own: the delivered one would ask first.
constexpr std::int64_t kKey = 0x1234567890ABCDEF;

std::string plainText()
{
    std::string text;
    for (int i = 0; text.size() < 100'000; ++i)
        text += "Строка " + std::to_string(i) + " текста окна.\r\n";
    return text;
}

// The window over a folder of the person's: text.txt, and sealed.enc with its signatures.
class Window {
public:
    Window()
    {
        fs::create_directories(work);
        writeFile(work / "text.txt", plainText());
        form = std::make_unique<tessik::TForm1>(program, messages, kKey);
        form->show();
    }
    void encode(const fs::path& from, const fs::path& to)
    {
        ui.openDialog.choose(from);
        ui.saveDialog.choose(to);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }
    void decode(const fs::path& from, const fs::path& to)
    {
        ui.openDialog.choose(from);
        ui.saveDialog.choose(to);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    }
    // A refusal: an error box, or a box that says why the command will not run.
    bool failed() const { return !messages.errors.empty() || !messages.messages.empty(); }
    std::string said() const
    {
        return !messages.errors.empty()     ? messages.errors.front()
               : !messages.messages.empty() ? messages.messages.front()
                                            : std::string();
    }

    testing_support::TempDir dir;
    fs::path work = dir / "work";
    fault_table::Victim victim{dir / "victim.txt"};
    testing_support::RecordingMessages messages;
    testing_support::FakeEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor program{ui, fakes.services(messages)};
    std::unique_ptr<tessik::TForm1> form;
};

enum class Command { Encode, Decode };

struct Place {
    Command command;
    std::string name;
    std::vector<std::pair<Fault, Expect>> rows;
};

// The same rows as tessik's command line has for the same files.
const std::vector<Place> kPlaces = {
    {Command::Encode,
     "text.txt",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Refused},
      {Fault::Unreadable, Expect::Refused}}},
    {Command::Encode,
     "out.enc",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Refused},
      {Fault::Unreadable, Expect::Refused}}},
    {Command::Encode,
     "out.enc.sig",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Either},
      {Fault::Unreadable, Expect::Either}}},
    {Command::Encode,
     "signature.ini",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Either},
      {Fault::Unreadable, Expect::Either}}},
    {Command::Decode,
     "sealed.enc",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Refused},
      {Fault::Unreadable, Expect::Refused}}},
    {Command::Decode,
     "sealed.enc.sig",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Either},
      {Fault::Unreadable, Expect::Either}}},
    {Command::Decode,
     "signature.ini",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Either},
      {Fault::Unreadable, Expect::Either}}},
    {Command::Decode,
     "back.txt",
     {{Fault::Link, Expect::Either},
      {Fault::Fifo, Expect::Refused},
      {Fault::Unreadable, Expect::Refused}}},
};

// Runs `command` in `w` over the folder's usual names.
void runCommand(Window& w, Command command)
{
    if (command == Command::Encode)
        w.encode(w.work / "text.txt", w.work / "out.enc");
    else
        w.decode(w.work / "sealed.enc", w.work / "back.txt");
}

// Seals text.txt into sealed.enc through the window, for a decode.
void sealForDecode(Window& w)
{
    w.encode(w.work / "text.txt", w.work / "sealed.enc");
    if (w.failed())
        throw std::runtime_error("the encode of the set-up failed");
}

const std::vector<Fault> kSettingsFaults = {Fault::Link, Fault::Fifo, Fault::Unreadable,
                                            Fault::Oversized};

std::string oversizedSettings()
{
    return "[General]\nDefaultKey=918273645\n; " + std::string(runtime::kMaxSettingsSize, 'x') +
           "\n";
}

} // namespace

TEST(WindowFaultTable, EveryFileOfTheEncodeAndTheDecodeUnderEveryFault)
{
    int rows = 0;
    for (const Place& place : kPlaces) {
        for (const auto& [fault, expect] : place.rows) {
            SCOPED_TRACE(std::string(place.command == Command::Encode ? "encode, " : "decode, ") +
                         place.name + ": " + fault_table::faultName(fault));
            Window w;
            if (place.command == Command::Decode)
                sealForDecode(w);
            fault_table::plant(fault, w.work / place.name, w.victim);
            {
                const fault_table::Deadline bound;
                runCommand(w, place.command);
            }
            ++rows;
            EXPECT_EQ(w.victim.changes(), "");
            const std::string output = place.command == Command::Encode ? "out.enc" : "back.txt";
            if (expect == Expect::Refused) {
                EXPECT_TRUE(w.failed()) << "no box";
                if (place.name != output) {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(w.work / output)))
                        << "a refused command wrote its output";
                }
            }
        }
    }
    std::printf("[ figures ] tessik's window: %d fault rows\n", rows);
}

TEST(WindowFaultTable, TheStartKeysSettingsFileUnderEveryFaultIsAnErrorThatNamesIt)
{
    for (const Fault fault : kSettingsFaults) {
        SCOPED_TRACE(fault_table::faultName(fault));
        testing_support::TempDir dir;
        const fault_table::Victim victim(dir / "victim.txt");
        const fs::path settings = dir / "config" / "tessik" / "settings.ini";
        fault_table::plant(fault, settings, victim, oversizedSettings());
        testing_support::RecordingMessages boxes;
        {
            const fault_table::Deadline bound;
            const tessik::StartKey start(settings);
            EXPECT_EQ(start.key(), tessik::kDeliveredDefaultKey);
            start.tell(boxes);
        }
        ASSERT_EQ(boxes.errorBoxes.size(), 1u);
        EXPECT_NE(boxes.errorBoxes.front().find("settings.ini"), std::string::npos)
            << boxes.errorBoxes.front();
        EXPECT_EQ(victim.changes(), "");
    }
}

TEST(WindowFaultTable, KeepingTheDefaultKeyNeverWritesThroughAFaultInItsPlace)
{
    for (const Fault fault : {Fault::Link, Fault::Fifo, Fault::Unreadable}) {
        SCOPED_TRACE(fault_table::faultName(fault));
        Window w;
        const fs::path settings = w.dir / "config" / "tessik" / "settings.ini";
        fault_table::plant(fault, settings, w.victim);
        tessik::TForm2 keys(w.program, w.messages);
        keys.setSettingsFile(settings);
        keys.show();
        keys.Edit1->setText(QStringLiteral("918273645"));
        keys.CheckBox_default->setChecked(true);
        {
            const fault_table::Deadline bound;
            QTest::mouseClick(keys.Button1, Qt::LeftButton);
        }
        EXPECT_EQ(w.victim.changes(), "");
        if (fault == Fault::Link) {
            // The link itself is replaced by the person's own settings, or the save refused.
            EXPECT_TRUE(w.failed() || fs::is_regular_file(fs::symlink_status(settings)));
        } else {
            EXPECT_TRUE(w.failed()) << "a settings file that could not be written, said nowhere";
        }
    }
}

TEST(WindowFaultTable, TheWindowsEncodeAndDecodeKilledAtEachFileOperationLeaveNoThirdFile)
{
    int kills = 0;
    for (const Command command : {Command::Encode, Command::Decode}) {
        SCOPED_TRACE(command == Command::Encode ? "encode" : "decode");
        const std::string output = command == Command::Encode ? "out.enc" : "back.txt";
        Window w;
        if (command == Command::Decode)
            sealForDecode(w);
        const auto work = [&](const std::function<void(char)>& mark) {
            runCommand(w, command);
            if (w.failed())
                throw std::runtime_error("the command failed: " + w.said());
            mark('F');
        };
        const auto whole = kill_switch::runChild(0, false, work);
        ASSERT_EQ(whole.error, "");
        ASSERT_EQ(whole.steps, "F");
        const std::string finished = readFile(w.work / output);
        for (long k = 1; k <= whole.operations; ++k) {
            SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                         std::to_string(whole.operations));
            fs::remove(w.work / output);
            fs::remove(w.work / (output + ".sig"));
            const auto killed = kill_switch::runChild(k, false, work);
            ASSERT_TRUE(killed.killed) << killed.error;
            ++kills;
            const std::string left = fs::exists(w.work / output) ? readFile(w.work / output) : "";
            EXPECT_TRUE(left.empty() || left == finished) << "a half-written " << output;
            for (const auto& entry : fs::directory_iterator(w.work)) {
                const std::string name = entry.path().filename().string();
                if (!name.starts_with("."))
                    continue;
                EXPECT_TRUE(runtime::FileReplacement::isWorkFileName(name)) << name;
                EXPECT_EQ(fs::status(entry.path()).permissions() &
                              (fs::perms::group_all | fs::perms::others_all),
                          fs::perms::none)
                    << name << " is open to others";
                fs::remove(entry.path());
            }
            if (HasFailure())
                return;
        }
    }
    std::printf("[ figures ] tessik's window: %d kill points\n", kills);
}
