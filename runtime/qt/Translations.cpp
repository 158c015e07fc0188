// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/qt/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace runtime {

// Loads the toolkit's Russian catalogue and installs it application-wide; a translator whose
// catalogue fails to load is deleted at once instead of staying with its owner.
bool installToolkitTranslation(QObject& owner)
{
    auto* texts = new QTranslator(&owner);
    if (!texts->load(QStringLiteral("qtbase_ru"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return false;
    }
    return QCoreApplication::installTranslator(texts);
}

} // namespace runtime
