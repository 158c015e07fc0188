// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <QApplication>

#include "runtime/Clock.h"
#include "runtime/ErrorMeanings.h"
#include "runtime/Options.h"
#include "runtime/Process.h"
#include "runtime/Random.h"
#include "runtime/RuntimeError.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Text.h"
#include "runtime/qt/Translations.h"
#include "shell/StartFolder.h"
#include "shell/window/SessionEnd.h"
#include "shell/window/ShellSettings.h"
#include "shell/window/TForm1.h"

namespace {

// The toolkit's options, which the toolkit's application takes out of the command line when it is
// made: each as "-name" and "--name", those with a value also as "-name=value".
constexpr std::string_view kToolkitValued[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "qwindowgeometry",
                                               "geometry",
                                               "qwindowtitle",
                                               "title",
                                               "qwindowicon",
                                               "icon",
                                               "session",
                                               "display",
                                               "name",
                                               "style",
                                               "stylesheet",
                                               "visual",
                                               "ncols",
                                               "cmap",
                                               "qmljsdebugger"};
constexpr std::string_view kToolkitAlone[] = {"reverse", "widgetcount", "testability",
                                              "nograb",  "dograb",      "sync"};

// The toolkit's options as rows, each as "--name" with "-name" as its short name; nothing of them
// is printed, the shell's --help being about the shell's own.
struct ToolkitOptions {
    std::vector<std::string> names;
    std::vector<runtime::Option> rows;
    runtime::OptionTable table;

    ToolkitOptions()
    {
        names.reserve(2 * (std::size(kToolkitValued) + std::size(kToolkitAlone)));
        const auto add = [this](std::string_view name, bool valued) {
            const std::string& dashed = names.emplace_back("-" + std::string(name));
            const std::string& doubled = names.emplace_back("--" + std::string(name));
            rows.push_back(valued ? runtime::Option::withValue(0, doubled, {}, {})
                                  : runtime::Option::flag(0, doubled, {}));
            rows.back().shortName = dashed;
        };
        for (const std::string_view name : kToolkitValued)
            add(name, true);
        for (const std::string_view name : kToolkitAlone)
            add(name, false);
        table.rows = rows;
    }
    ToolkitOptions(const ToolkitOptions&) = delete;
    ToolkitOptions& operator=(const ToolkitOptions&) = delete;
};

// The words of the command line that are the shell's own: the toolkit's options left out as the
// toolkit leaves them out, so that the command line can be judged before the toolkit's
// application is made (and without a display).
std::vector<std::string> withoutToolkitOptions(int argc, char* argv[])
{
    static const ToolkitOptions toolkit;
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const std::vector<std::string_view> kept = runtime::withoutOptions(toolkit.table, words);
    return {kept.begin(), kept.end()};
}

} // namespace

int main(int argc, char* argv[])
{
    runtime::forbidCoreDumps();
    // --help and --version are answered before any toolkit object exists: they need no display.
    if (const std::optional<std::string> text =
            varnel::informationRequested(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // So is a command line that is wrong in its words: the usage error needs no display either.
    if (const std::optional<varnel::StartFolder> refusal =
            varnel::commandLineError(withoutToolkitOptions(argc, argv))) {
        std::fputs(refusal->message.c_str(), stderr);
        return refusal->exitStatus;
    }

    // No application title of its own: message boxes are captioned with the program's file name.
    QApplication app(argc, argv);
    // Lets the desktop match the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.varnel.Varnel"));
    runtime::installToolkitTranslation(app);

    // The folder to work in: every path of the shell is relative to it, so the program moves
    // there before anything else touches a file.
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        args.push_back(runtime::toUtf8(arg));
    // Read once, before the folder is chosen: it may name the folder. A file that cannot be read,
    // or an angle that is no angle, ends the run before it touches anything.
    const std::filesystem::path settingsFile = varnel::shellSettingsFile();
    const varnel::ShellSettings settings = varnel::readShellSettings(settingsFile);
    if (!settings.problem.empty()) {
        std::fputs(("varnel: " + settings.problem + "\n").c_str(), stderr);
        runtime::QtMessages box;
        box.showError(settings.problem);
        return 1;
    }
    varnel::StartFolder start =
        varnel::chooseStartFolder(args, settings.folder, settingsFile.string());
    if (start.message.empty() && ::chdir(start.folder.c_str()) != 0) {
        // The run time's Russian meaning of the system's error, as an error box says it.
        start.message = "varnel: в папку " + start.folder.string() + " нельзя перейти. " +
                        runtime::errorMeaning(runtime::ioErrorFromErrno(errno).what()) + "\n";
        start.exitStatus = 2;
    }
    if (!start.message.empty()) {
        std::fputs(start.message.c_str(), start.exitStatus == 0 ? stdout : stderr);
        // Started from the menu, nobody sees the terminal.
        if (start.fromSetting) {
            std::string text = start.message.substr(std::string_view("varnel: ").size());
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            QString boxText = runtime::fromUtf8(text);
            if (!boxText.isEmpty())
                boxText[0] = boxText[0].toUpper();
            runtime::QtMessages box;
            box.showError(runtime::toUtf8(boxText));
        }
        return start.exitStatus;
    }

    // Caught before start-up touches the folder; a request that comes during it waits in the loop.
    varnel::SessionEnd sessionEnd;
    // The clock's file lives inside the service folder, never among the person's own files.
    runtime::FileClock clock(varnel::clockFolder("."));
    runtime::StdRandom random;
    runtime::QtMessages messages;
    varnel::TForm1 Form1(varnel::ShellServices{{clock, random, messages, runtime::secureDigitKey},
                                               settings.secretAngle,
                                               "."},
                         messages);
    // Another run holds the folder: start-up said so and touched nothing.
    if (Form1.shell().startRefused())
        return 1;
    messages.setParent(&Form1);
    sessionEnd.deliverTo(Form1);
    Form1.show();
    const int status = app.exec();
    sessionEnd.disarm();
    return status;
}
