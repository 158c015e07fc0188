// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace runtime {
class Messages;
}

namespace tessik {

class Encryptor;

// The key dialog "Form2": shows, takes or generates the key; Ok makes the text the program's key.
class TForm2 final : public QWidget {
public:
    TForm2(Encryptor& program, runtime::Messages& messages, QWidget* parent = nullptr);

    // At most this many characters can be typed into Edit1.
    static constexpr int kTypedLength = 19;

    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button_generate;

    void Button1Click();
    void Button_generateClick();

    // Puts a key text into Edit1 whole, even one longer than can be typed (a 20-character
    // negative key).
    void setKeyText(const QString& text);

protected:
    // Enter applies the key as Ok does; Escape closes the dialog as its window's close does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Edit1Change(const QString& text);

    Encryptor& m_program;
    runtime::Messages& m_messages;
};

} // namespace tessik
