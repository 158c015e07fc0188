// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace runtime {

// The program's settings file: settings.ini in its standard configuration folder
// (for example ~/.config/<program>/settings.ini).
QString settingsFilePath();

// The value of `key` ("Group/name" for an entry in a [Group] section) in the settings file, or
// `fallback` when the file or the entry is missing. Never creates or writes the file.
QString readSetting(const QString& key, const QString& fallback);

} // namespace runtime
