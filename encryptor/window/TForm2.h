// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>

#include <QString>
#include <QWidget>

class QCheckBox;
class QHideEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace runtime {
class Messages;
}

namespace tessik {

class Encryptor;

// The key dialog "Form2": shows, takes or generates the key; Ok makes the text the program's key
// and, when asked to, keeps it as the default key of later runs.
class TForm2 final : public QWidget {
public:
    TForm2(Encryptor& program, runtime::Messages& messages, QWidget* parent = nullptr);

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

    void Button1Click();
    void Button_generateClick();

    // Puts a key text into Edit1 whole, even one longer than can be typed (a 20-character
    // negative key).
    void setKeyText(const QString& text);

    // The settings file in which CheckBox_default keeps the key; empty: the offer is not shown.
    void setSettingsFile(std::filesystem::path file);
    // Called after Ok has set the program's key.
    void setKeyApplied(std::function<void()> applied) { m_keyApplied = std::move(applied); }

protected:
    // Enter applies the key as Ok does; Escape closes the dialog as its window's close does.
    void keyPressEvent(QKeyEvent* event) override;
    // Each opening starts in the key field, with the offer to keep the key not taken.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Edit1Change(const QString& text);

    Encryptor& m_program;
    runtime::Messages& m_messages;
    std::filesystem::path m_settingsFile;
    std::function<void()> m_keyApplied;
};

} // namespace tessik
