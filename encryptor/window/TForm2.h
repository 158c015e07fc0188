// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include <QString>
#include <QWidget>

class QCheckBox;
class QHideEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

#include "encryptor/EncryptorUi.h"

namespace runtime {
class Messages;
}

namespace tessik {

class Encryptor;

// The key dialog "Form2": shows, takes or generates the key; Ok makes the text the program's key
// and, when asked to, keeps it as the default key of later runs. Its handlers are the program's
// (Encryptor): the dialog maps its controls to them.
class TForm2 final : public QWidget, public KeyDialogWindow {
public:
    // Attaches itself to `program` as its key dialog. `messages` shows the boxes over the dialog.
    TForm2(Encryptor& program, runtime::Messages& messages, QWidget* parent = nullptr);
    ~TForm2() override;
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    // At most this many characters can be typed into Edit1.
    static constexpr int kTypedLength = 19;

    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button_generate;
    // Keeps the key of Ok as the default key in the settings file; offered only once the dialog
    // knows that file.
    QCheckBox* CheckBox_default;
    // Tells to write a generated key down.
    QLabel* Label_note;

    // Puts a key text into Edit1 whole, even one longer than can be typed (a 20-character
    // negative key).
    void setKeyText(const QString& text);

    // The settings file in which CheckBox_default keeps the key (the program's); empty: the offer
    // is not shown.
    void setSettingsFile(std::filesystem::path file);

    // What the program's handlers read and show in the dialog.
    std::string keyText() const override;
    void showKey(const std::string& text) override;
    bool keepAsDefault() const override;
    void setKeepAsDefault(bool keep) override;
    void setWriteDownNoteShown(bool shown) override;
    void open() override;
    void putAway() override { hide(); }
    void tell(const std::string& text) override;

protected:
    // Enter applies the key as Ok does; Escape closes the dialog as its window's close does.
    void keyPressEvent(QKeyEvent* event) override;
    // Each opening starts in the key field, with the offer to keep the key not taken.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Edit1Change(const QString& text);
    // Runs the program's handler `handler` as the dialog's event handler.
    void run(void (Encryptor::*handler)());

    Encryptor& m_program;
    runtime::Messages& m_messages;
};

} // namespace tessik
