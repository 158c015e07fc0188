// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/MaskEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace varnel {

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent)
{
    // A text set by the program clears the modified flag before textChanged is sent; that text is
    // what Escape goes back to.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!isModified())
            m_saved = text();
    });
}

void MaskEdit::setPasswordCharacter(QChar mask)
{
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(mask.unicode()));
}

bool MaskEdit::acceptable() const
{
    return text().size() >= m_required;
}

void MaskEdit::focusInEvent(QFocusEvent* event)
{
    if (!m_reEnter)
        m_saved = text();
    m_reEnter = false;
    QLineEdit::focusInEvent(event);
}

void MaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window taking the focus (the error box among them) or a context menu does not leave
    // the field.
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return;
    default:
        break;
    }
    if (m_required == 0 || !isModified() || acceptable() || !isVisible() || !isEnabled())
        return;
    refuseExit();
}

void MaskEdit::refuseExit()
{
    m_reEnter = true;
    setFocus(Qt::OtherFocusReason);
    setCursorPosition(static_cast<int>(text().size()));
    QApplication::beep();
    if (m_swallowPress)
        return;
    // The mouse press that moved the focus is delivered after this focus change, in the same
    // event; the error box waits until that is done so the press is swallowed first.
    m_swallowPress = true;
    qApp->installEventFilter(this);
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_swallowPress = false;
            m_reEnter = false;
            qApp->removeEventFilter(this);
            emit inputRefused(QString::fromLatin1(kRefusalText));
        },
        Qt::QueuedConnection);
}

bool MaskEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (m_swallowPress &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    return QLineEdit::eventFilter(watched, event);
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_required > 0 && event->key() == Qt::Key_Escape && isModified()) {
        setText(m_saved);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace varnel
