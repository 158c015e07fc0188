// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a session that does not come through the window: the shell window runs in a child
// process with its real message boxes, and receives a signal or leaves through exit() as a lost
// display makes it. Afterwards the folder must be at rest, with the last log line in the sealed
// log.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "ShellRig.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/Convert.h"
#include "runtime/FolderAttributes.h"
#include "runtime/qt/QtMessages.h"
#include "shell/window/SessionEnd.h"
#include "shell/window/TForm1.h"

namespace fs = std::filesystem;
namespace files = varnel::files;
using testing_support::folderEntries;
using testing_support::kAtRestFiles;
using testing_support::ShellRig;

namespace {

enum class Scenario {
    LineWritten, // a log line, then the window waits in its event loop
    BoxOpen,     // a refused login: its log line, then its message box stays open
};

const std::string kQuietLine = "event just before the signal";
const std::string kRefusedLine = varnel::warningText(varnel::Warning::AccessDenied, "nobody");

struct ChildEnd {
    bool exited = false;
    int status = -1;
};

// Runs the window over the rig's folder in a child process as the program does; `end` is called
// in the parent once the scenario has reached its point, and ends the child.
ChildEnd runWindow(ShellRig& rig, Scenario scenario, const std::function<void(pid_t)>& end,
                   bool exitInsteadOfSignal = false)
{
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char name[] = "varnel";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        varnel::SessionEnd sessionEnd;
        runtime::QtMessages messages;
        varnel::TForm1 Form1(rig.services(), messages);
        messages.setParent(&Form1);
        // Runs after the shell's own at-exit hook (registered later, run earlier), and ends the
        // child there: what the toolkit never tears down on such an exit is not this test's.
        if (exitInsteadOfSignal)
            std::atexit([] { ::_exit(1); });
        sessionEnd.deliverTo(Form1);
        Form1.show();
        const auto signalReady = [&] {
            (void)!::write(ready[1], "!", 1);
            if (exitInsteadOfSignal)
                std::exit(1); // as the toolkit leaves when the display is gone
        };
        QTimer::singleShot(0, &Form1, [&] {
            if (scenario == Scenario::LineWritten) {
                Form1.shell().state().WarnLog.writeLine(kQuietLine);
                signalReady();
                return;
            }
            // Runs inside the box's own event loop, once the box is open.
            QTimer::singleShot(0, &Form1, signalReady);
            Form1.Edit_login->setText(QStringLiteral("nobody"));
            Form1.Button_ok->click();
        });
        const int status = app.exec();
        sessionEnd.disarm();
        ::_exit(status == 0 ? 0 : 20 + status);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool reached = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (reached)
        end(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildEnd result;
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

// The lines of the sealed warnings log.
std::vector<std::string> sealedLogLines(ShellRig& rig)
{
    std::int64_t key = runtime::strToInt64(testing_support::kKeyDigits);
    const fs::path plain = rig.dir / "unsealed-log.txt";
    cipher::unsealTrimmed(key, 0, rig.at(files::WarnSealed), plain);
    auto lines = testing_support::crlfLines(testing_support::readFile(plain));
    fs::remove(plain);
    // Unsealed in another run than the one that sealed, the log keeps its filler blanks.
    if (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    return lines;
}

void expectSealedWith(ShellRig& rig, const std::string& lastEvent)
{
    EXPECT_EQ(folderEntries(rig.at(files::Sh)), kAtRestFiles);
    EXPECT_FALSE(runtime::isFolderHidden(rig.at(files::Sh)));
    for (const char* folder : varnel::kWorkingFolders)
        EXPECT_FALSE(runtime::isFolderHidden(rig.at(folder))) << folder;
    const auto lines = sealedLogLines(rig);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(lastEvent), std::string::npos) << lines.back();
}

TEST(SessionEnd, EachSignalRunsTheShutdown)
{
    struct Case {
        const char* name;
        Scenario scenario;
        std::vector<int> toSend;
        std::string lastEvent;
    };
    const Case cases[] = {
        {"SIGTERM", Scenario::LineWritten, {SIGTERM}, kQuietLine},
        {"SIGHUP", Scenario::LineWritten, {SIGHUP}, kQuietLine},
        {"SIGINT", Scenario::LineWritten, {SIGINT}, kQuietLine},
        {"SIGQUIT", Scenario::LineWritten, {SIGQUIT}, kQuietLine},
        {"SIGQUIT with a message box open", Scenario::BoxOpen, {SIGQUIT}, kRefusedLine},
        {"SIGTERM with a message box open", Scenario::BoxOpen, {SIGTERM}, kRefusedLine},
        {"SIGHUP with a message box open", Scenario::BoxOpen, {SIGHUP}, kRefusedLine},
        {"three signals at once", Scenario::LineWritten, {SIGTERM, SIGHUP, SIGTERM}, kQuietLine},
        {"two signals, a box open", Scenario::BoxOpen, {SIGINT, SIGTERM}, kRefusedLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        const ChildEnd end = runWindow(rig, c.scenario, [&](pid_t pid) {
            for (const int signal : c.toSend)
                ::kill(pid, signal);
        });
        EXPECT_TRUE(end.exited) << "ended by signal " << -end.status;
        EXPECT_EQ(end.status, 0);
        expectSealedWith(rig, c.lastEvent);
    }
}

// The toolkit leaves through exit() when the display connection is lost: the folder is sealed on
// that way out, with and without a box open.
TEST(SessionEnd, AnExitWithoutTheWindowStillSeals)
{
    for (const Scenario scenario : {Scenario::LineWritten, Scenario::BoxOpen}) {
        ShellRig rig;
        const ChildEnd end = runWindow(
            rig, scenario, [](pid_t) {}, true);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 1);
        expectSealedWith(rig, scenario == Scenario::BoxOpen ? kRefusedLine : kQuietLine);
    }
}

} // namespace
