// SPDX-License-Identifier: GPL-3.0-or-later
// The shell window's events: the question timer's ticks, the buttons of the login pane, and the
// close that runs the shutdown and stays open when the shutdown fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QPushButton>

#include "RefusedRename.h"
#include "SettingsCases.h"
#include "ShellWindowRig.h"
#include "TempDir.h"
#include "shell/ServiceFiles.h"
#include "shell/StartFolder.h"
#include "shell/window/SecretAngle.h"
#include "shell/window/ShellSettings.h"

using testing_support::WindowRig;
using varnel::Field;
using varnel::Pane;
using varnel::QuestionTimer;
namespace fs = std::filesystem;

namespace {

// Calling timeout() runs the tick's handler at once, without waiting a second. The countdown is
// single shot, so it keeps running in real use only if the handler arms it again.
TEST(ShellWindowTimer, IsCreatedRunningAtOneSecondAndItsIdleTicksChangeNothing)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    const QTimer& countdown = w.Timer1.countdown();
    EXPECT_TRUE(countdown.isActive());
    EXPECT_TRUE(countdown.isSingleShot());
    EXPECT_EQ(countdown.interval(), 1000);

    for (int tick = 0; tick < 3; ++tick)
        w.Timer1.timeout();
    EXPECT_TRUE(countdown.isActive());
    EXPECT_EQ(countdown.interval(), 1000);
    // The window is not shown here, and isVisible would be false for every child; isVisibleTo
    // tells what would be seen if it were.
    EXPECT_TRUE(w.GroupBox_log->isVisibleTo(&w));
    EXPECT_FALSE(w.GroupBox_au->isVisibleTo(&w));
    EXPECT_TRUE(rig.messages.errors.empty());
    EXPECT_TRUE(rig.messages.messages.empty());
}

// Stopping must keep the interval, so that a later start goes on in the same phase with the same
// length.
TEST(ShellWindowTimer, FollowsTheCountdownRules)
{
    WindowRig rig;
    varnel::QtQuestionTimer& timer = rig.form->Timer1;
    const QTimer& countdown = timer.countdown();

    timer.setInterval(QuestionTimer::kPausePhase);
    EXPECT_EQ(countdown.interval(), QuestionTimer::kPausePhase);
    timer.stop();
    EXPECT_FALSE(countdown.isActive());
    // A stopped timer does not fire, even when a countdown that was due is delivered late.
    timer.timeout();
    // The late tick must not arm the countdown again either, or a stopped timer would come back to
    // life.
    EXPECT_FALSE(countdown.isActive());
    EXPECT_FALSE(rig.form->GroupBox_au->isVisibleTo(rig.form.get()));
    timer.start();
    EXPECT_TRUE(countdown.isActive());
    EXPECT_EQ(countdown.interval(), QuestionTimer::kPausePhase);
}

// The numbers are drawn in the order they are queued: first the kind of question, then its
// argument. Swapped, they would ask for something else.
TEST(ShellWindowTimer, AnExpiredPauseAsksTheNextQuestionThroughTheShell)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    rig.random.push(0); // the secret function
    rig.random.push(7); // for the argument 7
    // The interval also marks the phase: setting it to kPausePhase is enough for the next tick to
    // end a pause and ask a question.
    w.Timer1.setInterval(QuestionTimer::kPausePhase);
    w.Timer1.timeout();
    ASSERT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();

    EXPECT_TRUE(w.paneVisible(Pane::Auth));
    EXPECT_TRUE(w.paneEnabled(Pane::Auth));
    EXPECT_NE(w.text(Field::Label_auQ).find('7'), std::string::npos);
    // Asking moves the timer on to the answer phase and leaves it running, which limits the time
    // for the answer.
    EXPECT_EQ(w.Timer1.countdown().interval(), QuestionTimer::kAnswerPhase);
    EXPECT_TRUE(w.Timer1.countdown().isActive());
}

// The other timer tests call the handler themselves; this one lets Qt's event loop deliver the
// tick, and so proves that the countdown is connected.
TEST(ShellWindowTimer, ARealTickReachesTheShell)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    rig.random.push(0);
    rig.random.push(3);
    // The shortest countdown Qt can run: the pause phase's handler, armed to fire at once.
    w.Timer1.setInterval(QuestionTimer::kPausePhase);
    // start(0) also sets the QTimer's own interval to 0, so the phase has to come from the value
    // that Timer1 was given above. The cast is needed because countdown() gives read-only access.
    const_cast<QTimer&>(w.Timer1.countdown()).start(0);
    // Returns as soon as the pane is visible; 5000 ms is only the limit for a failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.paneVisible(Pane::Auth); }, 5000));
}

// Only the password is typed before the click, because the login field already holds "Логин". Both
// fields are then empty, so the second part can type without clearing.
TEST(ShellWindowLoginPane, ClearEmptiesBothFieldsAndAWrongLoginComesBack)
{
    WindowRig rig;
    varnel::TForm1& w = *rig.form;
    ASSERT_TRUE(rig.show());
    WindowRig::typeInto(w.MaskEdit_password, "secret");
    QTest::mouseClick(w.Button_clear, Qt::LeftButton);
    EXPECT_EQ(w.text(Field::Edit_login), "");
    EXPECT_EQ(w.text(Field::MaskEdit_password), "");

    WindowRig::typeInto(w.Edit_login, "Admin");
    WindowRig::typeInto(w.MaskEdit_password, "wrong-password");
    QTest::mouseClick(w.Button_ok, Qt::LeftButton);
    EXPECT_EQ(rig.messages.messages, std::vector<std::string>{"Логин или пароль введены неверно."});
    EXPECT_TRUE(w.GroupBox_log->isVisible());
    EXPECT_FALSE(w.TabControl1->isVisible());
}

TEST(ShellWindowClose, ClosingRunsTheShutdownAndSealsTheServiceFolder)
{
    WindowRig rig;
    ASSERT_TRUE(rig.show());
    // Without this, the check below that the plain journal is gone would also pass if it had never
    // existed.
    ASSERT_TRUE(fs::exists(rig.dir / varnel::files::Journal));
    QTest::mouseClick(rig.form->Button_exit, Qt::LeftButton);
    EXPECT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
    EXPECT_FALSE(rig.form->isVisible());
    EXPECT_FALSE(fs::exists(rig.dir / varnel::files::Journal));
    EXPECT_TRUE(fs::exists(rig.dir / varnel::files::JournalSealed));
    EXPECT_TRUE(fs::exists(rig.dir / varnel::files::WarnSealed));
}

// The blocker holds the refusal for as long as it lives, so resetting it is what lets the second
// close succeed.
TEST(ShellWindowClose, AFailedShutdownKeepsTheWindowOpenAndTheNextCloseTriesAgain)
{
    WindowRig rig;
    ASSERT_TRUE(rig.show());
    // A sealed journal that cannot be put in place makes the sealing fail.
    auto blocker =
        std::make_unique<refused_rename::Refusal>(rig.dir / varnel::files::JournalSealed);

    // QWidget::close returns false when the window refuses the close event.
    EXPECT_FALSE(rig.form->close());
    EXPECT_TRUE(rig.form->isVisible());
    // Fatal, because the next line reads the first error.
    ASSERT_EQ(rig.messages.errors.size(), 1u);
    EXPECT_EQ(rig.messages.errors.front().back(), '.');

    blocker.reset();
    EXPECT_TRUE(rig.form->close());
    EXPECT_FALSE(rig.form->isVisible());
    // The count stays at 1: the second attempt adds no error, and the first one is still in the
    // list.
    EXPECT_EQ(rig.messages.errors.size(), 1u);
    EXPECT_TRUE(fs::exists(rig.dir / varnel::files::JournalSealed));
}

TEST(ShellWindowClose, AfterAFailedStartTheWindowStillCloses)
{
    WindowRig rig(/*provisioned=*/false);
    ASSERT_TRUE(rig.show());
    // The failed start has already recorded its own error; it is dropped so that the last check
    // sees only what the close adds.
    rig.messages.errors.clear();
    EXPECT_TRUE(rig.form->close());
    EXPECT_TRUE(rig.messages.errors.empty()) << rig.messages.errors.front();
}

TEST(SecretAngleSetting, ReadsADecimalAngleWithAPointOrACommaAndNothingElse)
{
    const struct {
        const char* text;
        std::optional<long double> angle;
    } cases[] = {
        {"0.5", 0.5L},
        {" 1.25 ", 1.25L},
        {"-0.75", -0.75L},
        {"1e-3", 0.001L},
        // The decimal comma, as people here write it.
        {"0,7", 0.7L},
        {"\t-1,25 ", -1.25L},
        {"1,5e-3", 0.0015L},
        {"0,5,1", std::nullopt},
        {"1.000,5", std::nullopt},
        {"0 ,7", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0.5rad", std::nullopt},
        {"0", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-inf", std::nullopt},
        // A sine so near 0 that the secret function has no answer for some argument.
        {"3.14159265358979323851", std::nullopt}, // π as a long double
        {"3.14159265358979323846264338327950288", std::nullopt},
        {"1e-4000", std::nullopt},
        {"1e-30", std::nullopt},
        {"-1e-19", std::nullopt},
        // Near such an angle, but with an answer for every argument.
        {"3.14", 3.14L},
        {"1e-17", 1e-17L},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnel::secretAngleFromSetting(c.text), c.angle) << '"' << c.text << '"';
}

// The shell's settings at start: the angle and the folder the file gives, or the delivered ones;
// a file that must not or cannot be read, or an angle that is no angle, is the text of the box
// that ends the run.
TEST(ShellSettingsAtStart, TakeEveryKindOfSettingsFileOrSayWhyNot)
{
    using testing_support::SettingTaken;
    for (const testing_support::SettingsCase& c : testing_support::settingsCases()) {
        SCOPED_TRACE(c.name);
        if (testing_support::skipped(c))
            continue;
        for (const char* entry : {varnel::kSecretAngleKey, varnel::kFolderKey}) {
            SCOPED_TRACE(entry);
            testing_support::TempDir dir;
            const fs::path file = dir / "settings.ini";
            const bool angle = std::string_view(entry) == varnel::kSecretAngleKey;
            // The angle with a decimal comma, as people here write it.
            c.make(file, entry, angle ? "1,25" : "/home/u/рабочий стол", angle ? "0.75" : "/other");
            const varnel::ShellSettings settings = varnel::readShellSettings(file);
            if (c.taken == SettingTaken::Refused) {
                EXPECT_EQ(settings.problem,
                          "File access denied.\nФайл: " + file.string() + " — чтение настроек.");
                continue;
            }
            EXPECT_EQ(settings.problem, "");
            const bool wanted = c.taken == SettingTaken::Wanted;
            EXPECT_EQ(settings.secretAngle,
                      angle && wanted ? 1.25L : varnel::kDeliveredSecretAngle);
            EXPECT_EQ(settings.folder, !angle && wanted
                                           ? std::optional<std::string>("/home/u/рабочий стол")
                                           : std::nullopt);
        }
    }

    // An angle that is no angle ends the run with a box that never shows what the entry holds.
    testing_support::TempDir dir;
    const fs::path file = dir / "settings.ini";
    for (const char* text : {"0,7x", "", "3.14159265358979323851", "0.5 0.7"}) {
        SCOPED_TRACE(text);
        testing_support::writeFile(file, std::string("[General]\nSecretAngle=") + text + "\n");
        const varnel::ShellSettings settings = varnel::readShellSettings(file);
        EXPECT_EQ(settings.problem, varnel::malformedSecretAngleText(file));
    }
    EXPECT_EQ(varnel::malformedSecretAngleText(file).find("0,7x"), std::string::npos);
    EXPECT_NE(varnel::malformedSecretAngleText(file).find(file.string()), std::string::npos);
    // No settings file known: the delivered values.
    const varnel::ShellSettings none = varnel::readShellSettings({});
    EXPECT_EQ(none.problem, "");
    EXPECT_EQ(none.secretAngle, varnel::kDeliveredSecretAngle);
    EXPECT_EQ(none.folder, std::nullopt);
}

} // namespace
