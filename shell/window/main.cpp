#include <cstdio>

#include <QApplication>

#include "runtime/Clock.h"
#include "runtime/Random.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Settings.h"
#include "runtime/qt/Text.h"
#include "shell/window/SecretAngle.h"
#include "shell/window/TForm1.h"

int main(int argc, char* argv[])
{
    // No application title of its own: message boxes are captioned with the program's file name.
    QApplication app(argc, argv);
    // Lets the desktop match the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.varnel.Varnel"));

    const QString angleText =
        runtime::readSetting(QString::fromLatin1(varnel::kSecretAngleKey),
                             QString::number(static_cast<double>(varnel::kDeliveredSecretAngle)));
    const varnel::SecretAngle angle = varnel::secretAngleFromSetting(angleText);
    if (angle.fellBack)
        std::fprintf(stderr,
                     "varnel: the setting %s in %s is not a usable angle; using %g radians\n",
                     varnel::kSecretAngleKey, runtime::toUtf8(runtime::settingsFilePath()).c_str(),
                     static_cast<double>(varnel::kDeliveredSecretAngle));

    runtime::FileClock clock(".");
    runtime::StdRandom random;
    runtime::QtMessages messages;
    varnel::TForm1 Form1(
        varnel::ShellServices{clock, random, messages, runtime::secureDigitKey, angle.radians, "."},
        messages);
    messages.setParent(&Form1);
    Form1.show();
    return app.exec();
}
