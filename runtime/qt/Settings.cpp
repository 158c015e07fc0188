// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/qt/Settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace runtime {

// Looks up one text value in the program's INI file, opening the file anew for each lookup.
QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/settings.ini");
}

QString readSetting(const QString& key, const QString& fallback)
{
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path))
        return fallback;
    const QSettings settings(path, QSettings::IniFormat);
    // An entry that exists but is empty is valid, so it gives empty text, not the fallback.
    const QVariant value = settings.value(key);
    return value.isValid() ? value.toString() : fallback;
}

} // namespace runtime
