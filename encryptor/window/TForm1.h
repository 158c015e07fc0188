#pragma once

#include <cstdint>
#include <memory>

#include <QString>
#include <QWidget>

#include "encryptor/Encryptor.h"
#include "encryptor/Seams.h"

class QCloseEvent;
class QPushButton;

namespace runtime {
class Messages;
}

namespace tessik {

class ClickLabel;
class TForm2;

// The encryptor window "Шифрование": encode, decode, exit, and the label that opens the key dialog.
class TForm1 final : public QWidget {
public:
    // Runs FormCreate, which sets the program's key to `defaultKey`.
    TForm1(Encryptor& program, runtime::Messages& messages, std::int64_t defaultKey,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The key dialog that Label1Click fills and shows.
    void setKeyDialog(TForm2* keyDialog) { m_keyDialog = keyDialog; }

    ClickLabel* Label1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button_Exit;

    // The file dialogs and the progress display; QFileDialog and QProgressDialog unless a test
    // puts its own in their place.
    FileDialog* OpenDialog1;
    FileDialog* SaveDialog1;
    ProgressFactory* Progress;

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
    QString m_lastFolder;
    std::unique_ptr<FileDialog> m_openDialog;
    std::unique_ptr<FileDialog> m_saveDialog;
    std::unique_ptr<ProgressFactory> m_progress;
};

} // namespace tessik
