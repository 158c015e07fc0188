// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <string>

#include <QApplication>
#include <QStringList>

#include "encryptor/Cli.h"
#include "encryptor/Encryptor.h"
#include "encryptor/window/QtEncryptorUi.h"
#include "encryptor/window/StartKey.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"
#include "runtime/Process.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Text.h"
#include "runtime/qt/Translations.h"

int main(int argc, char* argv[])
{
    runtime::forbidCoreDumps();
    // encode, decode, --help and --version run here, without a display; the signal cleanup of
    // work files is installed for the window as well.
    if (const std::optional<int> status = tessik::runCommandLine(argc, argv))
        return *status;

    QApplication app(argc, argv);
    // The caption of the message boxes.
    QCoreApplication::setApplicationName(QStringLiteral("tessik"));
    // Lets the desktop match the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.varnel.Tessik"));
    runtime::installToolkitTranslation(app);

    // "tessik FILE" (the menu entry's %f): the window starts with that file chosen.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() > 1) {
        return tessik::windowArgumentsError();
    }

    // Read before the window exists; what was wrong with it is said once the window shows.
    const std::filesystem::path settingsFile = tessik::defaultKeySettingsFile();
    const tessik::StartKey startKey(settingsFile);

    // The window's dialogs, boxes and progress display, opened over the window once it exists.
    tessik::QtEncryptorUi formUi;
    tessik::PlatformServices platform;
    tessik::Encryptor program(formUi, platform.with(formUi.messages()));
    tessik::TForm1 Form1(program, formUi.messages(), startKey.key());
    formUi.setWindow(&Form1);

    runtime::QtMessages keyDialogMessages;
    tessik::TForm2 Form2(program, keyDialogMessages);
    keyDialogMessages.setParent(&Form2);
    Form1.setFileChoice(&formUi.fileChoice());
    Form2.setSettingsFile(settingsFile);
    if (arguments.size() == 1)
        Form1.chooseFile(runtime::toPath(arguments.front()));

    Form1.show();
    // Every encode would use the published key: said at once, over the window.
    startKey.tell(formUi.messages());
    return app.exec();
}
