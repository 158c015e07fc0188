// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/window/QtEncryptorUi.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "encryptor/WindowTexts.h"
#include "runtime/qt/Text.h"

namespace tessik {

namespace {

const QString kTextFilter = QStringLiteral("Text(*.txt)");
// Sealed files carry no ".txt": without this filter the open dialog of a decode hides them.
const QString kAllFilter = QStringLiteral("Все файлы (*)");

// QProgressDialog counts in int, while the work is measured in 64-bit amounts, so progress is
// scaled to this fixed range.
constexpr int kSteps = 1000;

class QtProgress final : public cipher::Progress {
public:
    QtProgress(QWidget* parent, const QString& label)
        : m_dialog(label, QStringLiteral("Отмена"), 0, kSteps, parent)
    {
        m_dialog.setWindowTitle(QGuiApplication::applicationDisplayName());
        // Application-modal: neither a second command nor the key dialog's Ok may run while the
        // file is being worked through.
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // With auto-close and auto-reset on, reaching the maximum would reset and hide the dialog
        // while the caller may still be working. Off, it stays until this object is destroyed.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setMinimumDuration(0);
        m_dialog.setValue(0);
        m_dialog.show();
        QCoreApplication::processEvents();
    }

    bool report(std::uint64_t done, std::uint64_t total) override
    {
        // 512 done of 2048 gives step 250. A total of 0 counts as finished, which avoids a
        // division by zero, and a `done` beyond the total stops at 1000. The product is taken in
        // floating point because it could overflow 64 bits.
        const int step = total == 0
                             ? kSteps
                             : static_cast<int>(static_cast<long double>(std::min(done, total)) *
                                                kSteps / static_cast<long double>(total));
        if (step != m_dialog.value())
            m_dialog.setValue(step);
        // Paints the windows and delivers a press of Cancel.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

std::optional<std::filesystem::path> QtEncryptorUi::chooseInput()
{
    // A file chosen in advance skips the dialog but still moves the remembered folder, so the save
    // dialog's fallback start is right for it too.
    std::optional<std::filesystem::path> input = m_choice.takePreselected();
    if (input)
        m_lastFolder = QFileInfo(QFile::decodeName(input->c_str())).absolutePath();
    else
        input = choose(Dialog::Open);
    // Both ways of getting an input end here; a cancelled dialog leaves the choice untouched.
    if (input)
        m_choice.chosenInput(*input);
    return input;
}

std::optional<std::filesystem::path> QtEncryptorUi::chooseOutput()
{
    return choose(Dialog::Save);
}

std::optional<std::filesystem::path> QtEncryptorUi::choose(Dialog dialog)
{
    const QString filters = kTextFilter + QStringLiteral(";;") + kAllFilter;
    // A decode reads, and an encode writes, a file that is no text.
    const bool text = (dialog == Dialog::Open) == (m_choice.command() == Command::Encode);
    // Encode with Open and Decode with Save compare equal and start on the text filter. Encode
    // with Save compares false with true, so it starts on all files.
    QString selected = text ? kTextFilter : kAllFilter;
    QString name;
    if (dialog == Dialog::Open) {
        name = QFileDialog::getOpenFileName(m_window, QString(), m_lastFolder, filters, &selected);
    } else {
        const std::filesystem::path suggestion = m_choice.suggestion();
        // Beside the input, under the name the output would have.
        const QString start =
            suggestion.empty() ? m_lastFolder : QFile::decodeName(suggestion.c_str());
        name = QFileDialog::getSaveFileName(m_window, QString(), start, filters, &selected);
    }
    // An empty name means the dialog was cancelled; returning here keeps the remembered folder as
    // it was.
    if (name.isEmpty())
        return std::nullopt;
    m_lastFolder = QFileInfo(name).absolutePath();
    const QByteArray local = QFile::encodeName(name);
    return std::filesystem::path(
        std::string(local.constData(), static_cast<std::size_t>(local.size())));
}

std::unique_ptr<cipher::Progress> QtEncryptorUi::startProgress(const std::string& label,
                                                               std::uint64_t)
{
    // The total is not needed yet: each report() call brings its own.
    return std::make_unique<QtProgress>(m_window, runtime::fromUtf8(label));
}

bool QtEncryptorUi::ask(const std::string& question)
{
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    runtime::fromUtf8(question), QMessageBox::Yes | QMessageBox::No, m_window);
    // The question may name a file: its text is never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return runtime::execGivingFocusBack(box) == QMessageBox::Yes;
}

bool QtEncryptorUi::encodeUnderPublicKey()
{
    // Enter, Escape and the box's close all give the default answer, as in the other questions.
    return runtime::askTwoWay(m_window, runtime::QuestionLook::Warning, kPublicKeyQuestion,
                              kSetKeyAnswer, kEncodeAnswer);
}

void QtEncryptorUi::notice(const std::string& text)
{
    m_messages.showMessage(text);
}

} // namespace tessik
