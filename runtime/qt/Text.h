// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

namespace runtime {

// Texts cross between the run-time layer (UTF-8 std::string) and the toolkit (QString) here.
inline std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file name as the toolkit gives it, in the file system's own encoding.
inline std::filesystem::path toPath(const QString& name)
{
    const QByteArray local = QFile::encodeName(name);
    return std::filesystem::path(
        std::string(local.constData(), static_cast<std::size_t>(local.size())));
}

} // namespace runtime
