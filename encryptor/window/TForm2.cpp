// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/window/TForm2.h"

#include <algorithm>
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

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(32, 8, 201, 21);
    Edit1->setMaxLength(kTypedLength);
    // A key copied with its line end is taken without it.
    runtime::keepOneLine(*Edit1, m_messages);

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(96, 80, 75, 25);

    Button_generate = new QPushButton(QStringLiteral("Сгенерировать ключ"), this);
    Button_generate->setObjectName(QStringLiteral("Button_generate"));
    Button_generate->setGeometry(64, 40, 139, 25);

    CheckBox_default = new QCheckBox(QString::fromUtf8(kKeepDefaultOffer), this);
    CheckBox_default->setObjectName(QStringLiteral("CheckBox_default"));
    CheckBox_default->setGeometry(16, 112, 245, 17);
    CheckBox_default->hide();

    Label_note = new QLabel(QString::fromUtf8(kWriteKeyDownNotice), this);
    Label_note->setObjectName(QStringLiteral("Label_note"));
    Label_note->setWordWrap(true);
    Label_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_note->setGeometry(16, 134, 245, 36);
    Label_note->hide();

    // The dialog has no label: the screen reader's names are given here. The window's own caption
    // is its object's name.
    setAccessibleName(QStringLiteral("Изменить ключ"));
    Edit1->setAccessibleName(QStringLiteral("Ключ"));
    // Ok is what Enter presses, as the default button of any dialog; Enter on the focused
    // generate button presses that one instead.
    Button1->setDefault(true);
    Button_generate->setAutoDefault(true);

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button_generate);
    setTabOrder(Button_generate, CheckBox_default);

    connect(Edit1, &QLineEdit::textChanged, this, &TForm2::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, [this] { run(&Encryptor::Form2Button1Click); });
    connect(Button_generate, &QPushButton::clicked, this,
            [this] { run(&Encryptor::Form2Button_generateClick); });

    m_program.attachKeyDialog(this);
}

TForm2::~TForm2()
{
    m_program.detachKeyDialog(this);
}

void TForm2::run(void (Encryptor::*handler)())
{
    runtime::guarded(m_messages, [&] { (m_program.*handler)(); });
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
