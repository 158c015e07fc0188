// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <string>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "encryptor/Cli.h"
#include "encryptor/Encryptor.h"
#include "encryptor/window/QtEncryptorUi.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"
#include "runtime/Wipe.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Settings.h"
#include "runtime/qt/Text.h"

int main(int argc, char* argv[])
{
    // encode, decode, --help and --version run here, without a display; the signal cleanup of
    // work files is installed for the window as well.
    if (const std::optional<int> status = tessik::runCommandLine(argc, argv))
        return *status;

    QApplication app(argc, argv);
    // The settings folder (~/.config/tessik) and the caption of the message boxes.
    QCoreApplication::setApplicationName(QStringLiteral("tessik"));
    // Lets the desktop match the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.varnel.Tessik"));
    // The toolkit's own dialogs (file dialogs, buttons of the boxes) in Russian, like the windows;
    // without the translation files they stay in English.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTexts);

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

    Form1.show();
    // Every encode would use the published key: said at once, over the window.
    if (!valid)
        formUi.messages().showMessage(
            tessik::malformedDefaultKeyText(runtime::toUtf8(runtime::settingsFilePath())));
    return app.exec();
}
