// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>

#include <QWidget>

#include "encryptor/Encryptor.h"
#include "encryptor/FileChoice.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QPushButton;

namespace runtime {
class Messages;
}

namespace tessik {

class TForm2;

// The encryptor window "Шифрование": encode, decode, exit, and the button that opens the key
// dialog. The commands ask for files and show progress through the program's EncryptorUi; the
// window itself holds its controls and says in words which key is in use, which file was given
// to it and where the last output went.
class TForm1 final : public QWidget {
public:
    // Runs FormCreate, which sets the program's key to `defaultKey`. `messages` shows the errors
    // that end the window's handlers.
    TForm1(Encryptor& program, runtime::Messages& messages, std::int64_t defaultKey,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The key dialog that Label1Click fills and shows.
    void setKeyDialog(TForm2* keyDialog);
    // The dialogs' side of the commands: the command that runs and the file chosen in advance.
    // Until it is set the window keeps one of its own.
    void setFileChoice(FileChoice* choice) { m_choice = choice ? choice : &m_ownChoice; }

    // "Изменить ключ": drawn as the bold caption it always was, but a button, so that the
    // keyboard and a screen reader can press it.
    QPushButton* Label1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button_Exit;
    // Says that the delivered public key is in use; hidden while another key is.
    QLabel* Label_key;
    // The file given to the window, or where the last command's output went.
    QLabel* Label_status;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Label1Click();
    void Button_ExitClick();

    // Takes a file given on the command line or dropped on the window: the next encode, or the
    // next decode for a sealed file with its signature beside it, works on it without the open
    // dialog.
    void chooseFile(const std::filesystem::path& file);

    // Shows or hides the notice of the public key after the key may have changed.
    void keyChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void runCommand(Command command);
    void showStatus(const QString& text);

    Encryptor& m_program;
    runtime::Messages& m_messages;
    std::int64_t m_defaultKey;
    TForm2* m_keyDialog = nullptr;
    FileChoice m_ownChoice;
    FileChoice* m_choice = &m_ownChoice;
};

} // namespace tessik
