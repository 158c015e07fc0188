// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QWidget>

#include "encryptor/Encryptor.h"

class QCloseEvent;
class QPushButton;

namespace runtime {
class Messages;
}

namespace tessik {

class ClickLabel;
class TForm2;

// The encryptor window "Шифрование": encode, decode, exit, and the label that opens the key dialog.
// The commands ask for files and show progress through the program's EncryptorUi; the window
// itself holds only its controls.
class TForm1 final : public QWidget {
public:
    // Runs FormCreate, which sets the program's key to `defaultKey`. `messages` shows the errors
    // that end the window's handlers.
    TForm1(Encryptor& program, runtime::Messages& messages, std::int64_t defaultKey,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The key dialog that Label1Click fills and shows.
    void setKeyDialog(TForm2* keyDialog) { m_keyDialog = keyDialog; }

    ClickLabel* Label1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button_Exit;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Label1Click();
    void Button_ExitClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Encryptor& m_program;
    runtime::Messages& m_messages;
    std::int64_t m_defaultKey;
    TForm2* m_keyDialog = nullptr;
};

} // namespace tessik
