// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/window/TForm1.h"

#include <algorithm>

#include <QCloseEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "encryptor/window/ClickLabel.h"
#include "encryptor/window/Look.h"
#include "encryptor/window/TForm2.h"
#include "runtime/Messages.h"
#include "runtime/Wipe.h"
#include "runtime/qt/Text.h"

namespace tessik {

TForm1::TForm1(Encryptor& program, runtime::Messages& messages, std::int64_t defaultKey,
               QWidget* parent)
    : QWidget(parent), m_program(program), m_messages(messages), m_defaultKey(defaultKey)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Шифрование"));
    setFixedWindow(*this, 304, 179, 242, 154);

    Label1 = new ClickLabel(QStringLiteral("Изменить ключ"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(112, 16, 93, 13);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setCursor(Qt::PointingHandCursor);
    // The label sizes itself to its caption, as the classic auto-sized label does: the desktop's
    // sans-serif is wider than the font the place was laid out for.
    const QSize fit = Label1->sizeHint();
    Label1->resize(std::max(Label1->width(), fit.width()),
                   std::max(Label1->height(), fit.height()));

    const auto button = [this](const char* name, const QString& caption, int top) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(8, top, 89, 25);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("Закодировать"), 8);
    Button2 = button("Button2", QStringLiteral("Раскодировать"), 40);
    Button_Exit = button("Button_Exit", QStringLiteral("Выход"), 72);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button_Exit);

    // The label takes no focus, so that the tab order stays that of the buttons; the keyboard
    // opens the key dialog through a shortcut and the mnemonic of the label's first letter,
    // both given in its tool tip.
    const QKeySequence shortcut(Qt::CTRL | Qt::Key_K);
    const QKeySequence mnemonic = QKeySequence::mnemonic(QStringLiteral("&Изменить ключ"));
    for (const QKeySequence& keys : {shortcut, mnemonic})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &TForm1::Label1Click);
    Label1->setToolTip(QStringLiteral("Изменить ключ (%1 или %2)")
                           .arg(shortcut.toString(QKeySequence::NativeText),
                                mnemonic.toString(QKeySequence::NativeText)));

    connect(Label1, &ClickLabel::clicked, this, &TForm1::Label1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button_Exit, &QPushButton::clicked, this, &TForm1::Button_ExitClick);

    FormCreate();
}

TForm1::~TForm1()
{
    runtime::secureWipe(&m_defaultKey, sizeof m_defaultKey);
}

void TForm1::FormCreate()
{
    runtime::guarded(m_messages, [this] { m_program.CurrentKey = m_defaultKey; });
}

void TForm1::Button1Click()
{
    runtime::guarded(m_messages, [this] { m_program.encode(); });
}

void TForm1::Button2Click()
{
    runtime::guarded(m_messages, [this] { m_program.decode(); });
}

void TForm1::Label1Click()
{
    runtime::guarded(m_messages, [this] {
        if (!m_keyDialog)
            return;
        std::string text = m_program.keyText();
        m_keyDialog->setKeyText(runtime::fromUtf8(text));
        runtime::secureWipe(text);
        // Not modal: the encryptor window stays usable while the key dialog is open.
        m_keyDialog->show();
        m_keyDialog->raise();
        m_keyDialog->activateWindow();
    });
}

void TForm1::Button_ExitClick()
{
    runtime::guarded(m_messages, [this] { close(); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the encryptor window ends the program, also while the key dialog is open.
    if (m_keyDialog)
        m_keyDialog->hide();
    event->accept();
}

} // namespace tessik
