// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>
#include <QStringList>

#include "encryptor/Cli.h"
#include "encryptor/Encryptor.h"
#include "encryptor/window/QtEncryptorUi.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"
#include "runtime/Process.h"
#include "runtime/Wipe.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Settings.h"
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
    // The settings folder (~/.config/tessik) and the caption of the message boxes.
    QCoreApplication::setApplicationName(QStringLiteral("tessik"));
    // Lets the desktop match the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.varnel.Tessik"));
    runtime::installToolkitTranslation(app);

    // "tessik FILE" (the menu entry's %f): the window starts with that file chosen.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() > 1) {
        std::fputs("tessik: at most one file can be given to the window\n", stderr);
        return 2;
    }

    std::string setting = runtime::toUtf8(
        runtime::readSetting(QString::fromLatin1(tessik::kDefaultKeySetting),
                             QString::fromLatin1(tessik::kDeliveredDefaultKeyText)));
    bool valid = true;
    const std::int64_t defaultKey = tessik::defaultKeyFromSetting(setting, &valid);
    runtime::secureWipe(setting);

    // The window's dialogs, boxes and progress display, opened over the window once it exists.
    tessik::QtEncryptorUi formUi;
    tessik::Encryptor program(formUi);
    tessik::TForm1 Form1(program, formUi.messages(), defaultKey);
    formUi.setWindow(&Form1);

    runtime::QtMessages keyDialogMessages;
    tessik::TForm2 Form2(program, keyDialogMessages);
    keyDialogMessages.setParent(&Form2);
    Form1.setKeyDialog(&Form2);
    Form1.setFileChoice(&formUi.fileChoice());
    Form2.setSettingsFile(runtime::toPath(runtime::settingsFilePath()));
    if (arguments.size() == 1)
        Form1.chooseFile(runtime::toPath(arguments.front()));

    Form1.show();
    // Every encode would use the published key: said at once, over the window.
    if (!valid)
        formUi.messages().showMessage(
            tessik::malformedDefaultKeyText(runtime::toUtf8(runtime::settingsFilePath())));
    return app.exec();
}
