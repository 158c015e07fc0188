// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/window/TForm2.h"

#include <algorithm>
#include <functional>
#include <string>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "encryptor/Encryptor.h"
#include "encryptor/WindowTexts.h"
#include "encryptor/window/Look.h"
#include "runtime/Messages.h"
#include "runtime/qt/ControlTable.h"
#include "runtime/qt/OneLineField.h"
#include "runtime/qt/Text.h"

namespace tessik {

TForm2::TForm2(Encryptor& program, runtime::Messages& messages, QWidget* parent)
    : QWidget(parent), m_program(program), m_messages(messages)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    // Taller than the classic dialog by the offer to keep the key and the note below it.
    setFixedWindow(*this, 365, 238, 277, 176);

    const auto handler = [this](void (Encryptor::*onEvent)()) {
        return [this, onEvent] { run(onEvent); };
    };
    using runtime::control;
    // The dialog's controls in their tab order. A handler is a method of the program and one row
    // here; Enter in the key field applies the key as Ok does (keyPressEvent).
    const runtime::ControlTable controls(
        *this, {
                   // The dialog has no label: the screen reader's name of the field is given here.
                   {.make = control(Edit1),
                    .name = "Edit1",
                    .place = {32, 8, 201, 21},
                    .accessibleName = QStringLiteral("Ключ"),
                    .setUp =
                        [this] {
                            Edit1->setMaxLength(kTypedLength);
                            // A key copied with its line end is taken without it.
                            runtime::keepOneLine(*Edit1, m_messages);
                            connect(Edit1, &QLineEdit::textChanged, this, &TForm2::Edit1Change);
                        }},
                   // Ok is what Enter presses, as the default button of any dialog; Enter on the
                   // focused generate button presses that one instead.
                   {.make = control(Button1),
                    .name = "Button1",
                    .text = QStringLiteral("Ok"),
                    .place = {96, 80, 75, 25},
                    .press = handler(&Encryptor::Form2Button1Click),
                    .setUp = [this] { Button1->setDefault(true); }},
                   {.make = control(Button_generate),
                    .name = "Button_generate",
                    .text = QStringLiteral("Сгенерировать ключ"),
                    .place = {64, 40, 139, 25},
                    .press = handler(&Encryptor::Form2Button_generateClick),
                    .setUp = [this] { Button_generate->setAutoDefault(true); }},
                   // Offered once the dialog knows the settings file (setSettingsFile).
                   {.make = control(CheckBox_default),
                    .name = "CheckBox_default",
                    .text = QString::fromUtf8(kKeepDefaultOffer),
                    .place = {16, 112, 245, 17},
                    .setUp = [this] { CheckBox_default->hide(); }},
                   // Shown under a generated key.
                   {.make = control(Label_note),
                    .name = "Label_note",
                    .text = QString::fromUtf8(kWriteKeyDownNotice),
                    .place = {16, 134, 245, 36},
                    .setUp =
                        [this] {
                            Label_note->setWordWrap(true);
                            Label_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                            Label_note->hide();
                        }},
               });
    // The window's own caption is its object's name: the screen reader's name is the dialog's.
    setAccessibleName(QStringLiteral("Изменить ключ"));

    m_program.attachKeyDialog(this);
}

TForm2::~TForm2()
{
    m_program.detachKeyDialog(this);
}

void TForm2::run(void (Encryptor::*handler)())
{
    runtime::guarded(m_messages, [this, handler] { std::invoke(handler, m_program); });
}

void TForm2::setKeyText(const QString& text)
{
    // QLineEdit cuts a text longer than its limit, so the limit makes room first; Edit1Change
    // lowers it again as soon as the text is short enough.
    Edit1->setMaxLength(std::max<int>(kTypedLength, static_cast<int>(text.size())));
    Edit1->setText(text);
}

void TForm2::setSettingsFile(std::filesystem::path file)
{
    CheckBox_default->setVisible(!file.empty());
    m_program.setSettingsFile(std::move(file));
}

std::string TForm2::keyText() const
{
    return runtime::toUtf8(Edit1->text());
}

void TForm2::showKey(const std::string& text)
{
    setKeyText(runtime::fromUtf8(text));
}

bool TForm2::keepAsDefault() const
{
    return CheckBox_default->isChecked();
}

void TForm2::setKeepAsDefault(bool keep)
{
    CheckBox_default->setChecked(keep);
}

void TForm2::setWriteDownNoteShown(bool shown)
{
    Label_note->setVisible(shown);
}

void TForm2::open()
{
    // Not modal: the encryptor window stays usable while the key dialog is open.
    show();
    raise();
    activateWindow();
}

void TForm2::tell(const std::string& text)
{
    m_messages.showMessage(text);
}

void TForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
}

void TForm2::hideEvent(QHideEvent* event)
{
    // A key is kept only when asked for each time; the note belongs to the key just drawn.
    CheckBox_default->setChecked(false);
    Label_note->hide();
    QWidget::hideEvent(event);
}

void TForm2::Edit1Change(const QString& text)
{
    if (Edit1->maxLength() > kTypedLength)
        Edit1->setMaxLength(std::max<int>(kTypedLength, static_cast<int>(text.size())));
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        run(&Encryptor::Form2Button1Click);
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace tessik
