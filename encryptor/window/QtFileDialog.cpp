/*
 * Runs the open or save dialog by kind and turns the chosen name into a path in the file system's
 * own encoding, or nothing on cancel.
 */
#include "encryptor/window/QtFileDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace tessik {

namespace {
const QString kFilter = QStringLiteral("Text(*.txt)");
}

std::optional<std::filesystem::path> QtFileDialog::execute()
{
    const QString name =
        m_kind == Kind::Open
            ? QFileDialog::getOpenFileName(m_parent, QString(), m_lastFolder, kFilter)
            : QFileDialog::getSaveFileName(m_parent, QString(), m_lastFolder, kFilter);
    if (name.isEmpty())
        return std::nullopt;
    // Written through the reference, so the other dialog starts here too.
    m_lastFolder = QFileInfo(name).absolutePath();
    const QByteArray local = QFile::encodeName(name);
    return std::filesystem::path(
        std::string(local.constData(), static_cast<std::size_t>(local.size())));
}

} // namespace tessik
