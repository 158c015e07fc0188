// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/window/ClickLabel.h"

#include <QMouseEvent>

namespace tessik {

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt send the matching release to this label, wherever the pointer
    // has moved by then, so the release handler checks the position itself.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace tessik
