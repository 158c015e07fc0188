// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "encryptor/EncryptorUi.h"
#include "encryptor/FileChoice.h"
#include "runtime/qt/QtMessages.h"

class QWidget;

namespace tessik {

// The encryptor window's side of the commands: the open and save dialogs over QFileDialog, with
// the filters "Text(*.txt)" and "Все файлы (*)" and no title, both starting in the folder of the
// file last chosen in either of them, the save dialog with a name for the output filled in; a
// file chosen in advance (FileChoice) is taken without the open dialog; message boxes over
// QMessageBox; the progress display a QProgressDialog with a Cancel button that blocks the
// program's windows while it is open and keeps them painting; questions a box with Yes and No,
// No the default.
class QtEncryptorUi final : public EncryptorUi {
public:
    // Dialogs and boxes open over `window`, which may be set once the window exists.
    explicit QtEncryptorUi(QWidget* window = nullptr) : m_window(window), m_messages(window) {}
    void setWindow(QWidget* window)
    {
        m_window = window;
        m_messages.setParent(window);
    }

    std::optional<std::filesystem::path> chooseInput() override;
    std::optional<std::filesystem::path> chooseOutput() override;
    std::unique_ptr<cipher::Progress> startProgress(const std::string& label,
                                                    std::uint64_t total) override;
    // The boxes over the window, which the program hands to its core.
    runtime::Messages& messages() { return m_messages; }
    bool ask(const std::string& question) override;
    void notice(const std::string& text) override;
    // A box with "Задать ключ…", the default (also of Escape), and "Кодировать".
    bool encodeUnderPublicKey() override;

    // The command that runs, the file chosen in advance and the last input, which the window sets.
    FileChoice& fileChoice() { return m_choice; }

private:
    enum class Dialog { Open, Save };
    std::optional<std::filesystem::path> choose(Dialog dialog);

    QWidget* m_window;
    runtime::QtMessages m_messages;
    QString m_lastFolder;
    FileChoice m_choice;
};

} // namespace tessik
