// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QWidget>

namespace tessik {

// The look the encryptor's windows share: the desktop's sans-serif at 8 points, a fixed size and
// place, and only the system menu and minimize among the border icons.
inline QFont windowFont()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

inline void setFixedWindow(QWidget& window, int left, int top, int width, int height)
{
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setFont(windowFont());
    window.move(left, top);
    window.setFixedSize(width, height);
}

} // namespace tessik
