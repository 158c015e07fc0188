// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/qt/QtMessages.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "runtime/ErrorMeanings.h"
#include "runtime/qt/Text.h"

namespace runtime {

namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), fromUtf8(text), QMessageBox::Ok,
                    parent);
    // The texts carry file names and typed logins: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void QtMessages::showMessage(const std::string& text)
{
    showBox(m_parent, QMessageBox::NoIcon, text);
}

void QtMessages::showError(const std::string& text)
{
    // The run time's English text stays the first line; the Russian window says below it what
    // the text means.
    showBox(m_parent, QMessageBox::Critical, withErrorMeaning(text));
}

} // namespace runtime
