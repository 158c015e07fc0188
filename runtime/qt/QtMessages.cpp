// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/qt/QtMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "runtime/ErrorMeanings.h"
#include "runtime/qt/Text.h"

namespace runtime {

int execGivingFocusBack(QDialog& box)
{
    QPointer<QWidget> opener = QApplication::activeWindow();
    if (opener == nullptr && box.parentWidget() != nullptr)
        opener = box.parentWidget()->window();
    const int result = box.exec();
    // The window may have gone while the box was open (a session that ended closes it).
    if (opener != nullptr && opener != &box && opener->isVisible())
        opener->activateWindow();
    return result;
}

bool askTwoWay(QWidget* parent, QuestionLook look, const std::string& question,
               const std::string& safe, const std::string& other, const char* name)
{
    QMessageBox box(look == QuestionLook::Warning ? QMessageBox::Warning : QMessageBox::Question,
                    QGuiApplication::applicationDisplayName(), fromUtf8(question),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* safeButton = box.addButton(fromUtf8(safe), QMessageBox::AcceptRole);
    QPushButton* otherButton = box.addButton(fromUtf8(other), QMessageBox::ActionRole);
    box.setDefaultButton(safeButton);
    box.setEscapeButton(safeButton);
    if (name != nullptr)
        box.setObjectName(QString::fromUtf8(name));
    execGivingFocusBack(box);
    return box.clickedButton() == otherButton;
}

namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), fromUtf8(text), QMessageBox::Ok,
                    parent);
    // The texts carry file names and typed logins: never read as markup.
    box.setTextFormat(Qt::PlainText);
    execGivingFocusBack(box);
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
