// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <QWidget>

#include "encryptor/Encryptor.h"
#include "encryptor/EncryptorUi.h"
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

// The encryptor window "Шифрование": encode, decode, exit, and the button that opens the key
// dialog. Its handlers are the program's (Encryptor): the window maps its controls to them, runs
// them through runtime::guarded and shows what they say, in words, about the key in use, the file
// given to it and where the last output went.
class TForm1 final : public QWidget, public EncryptorWindow {
public:
    // Attaches itself to `program` and runs its FormCreate, which sets the program's key to
    // `defaultKey`. `messages` shows the errors that end the window's handlers.
    TForm1(Encryptor& program, runtime::Messages& messages, std::int64_t defaultKey,
           QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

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

    // Takes a file given on the command line (the program's chooseFile).
    void chooseFile(const std::filesystem::path& file);

    // What the program's handlers show in the window.
    void setStatus(const std::string& text) override;
    void setPublicKeyNoticeShown(bool shown) override;
    void focusCommand(Command command) override;
    void closeWindow() override { close(); }
    FileChoice& fileChoice() override { return *m_choice; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Runs the program's handler `handler` as the window's event handler.
    void run(void (Encryptor::*handler)());
    // The key button drawn as a bold caption, and sized to it.
    void lookOfKeyButton();

    Encryptor& m_program;
    runtime::Messages& m_messages;
    FileChoice m_ownChoice;
    FileChoice* m_choice = &m_ownChoice;
};

} // namespace tessik
