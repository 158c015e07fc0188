// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/window/TForm1.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "encryptor/WindowTexts.h"
#include "encryptor/window/Look.h"
#include "runtime/Messages.h"
#include "runtime/qt/ControlTable.h"
#include "runtime/qt/Text.h"

namespace tessik {

namespace {

// The window's height, and the room below the buttons for the status line, before a long status
// makes the window taller.
constexpr int kHeight = 154;
constexpr int kStatusHeight = 48;

// The one local file that a drag carries, or nothing.
std::optional<std::filesystem::path> droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile())
        return std::nullopt;
    return runtime::toPath(url.toLocalFile());
}

} // namespace

TForm1::TForm1(Encryptor& program, runtime::Messages& messages, std::int64_t defaultKey,
               QWidget* parent)
    : QWidget(parent), m_program(program), m_messages(messages)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Шифрование"));
    setFixedWindow(*this, 304, 179, 242, kHeight);
    setAcceptDrops(true);

    // The shortcut and the mnemonic of the key button's first letter, both given in its tool tip.
    const QKeySequence shortcut(Qt::CTRL | Qt::Key_K);
    const QKeySequence mnemonic = QKeySequence::mnemonic(QStringLiteral("&Изменить ключ"));
    const auto handler = [this](void (Encryptor::*onEvent)()) {
        return [this, onEvent] { run(onEvent); };
    };
    using runtime::control;
    // The window's controls in their tab order: the three commands, then the key. A handler is a
    // method of the program and one row here.
    const runtime::ControlTable controls(
        *this, {
                   {.make = control(Button1),
                    .name = "Button1",
                    .text = QStringLiteral("Закодировать"),
                    .place = {8, 8, 89, 25},
                    .press = handler(&Encryptor::Button1Click)},
                   {.make = control(Button2),
                    .name = "Button2",
                    .text = QStringLiteral("Раскодировать"),
                    .place = {8, 40, 89, 25},
                    .press = handler(&Encryptor::Button2Click)},
                   {.make = control(Button_Exit),
                    .name = "Button_Exit",
                    .text = QStringLiteral("Выход"),
                    .place = {8, 72, 89, 25},
                    .press = handler(&Encryptor::Button_ExitClick)},
                   {.make = control(Label1),
                    .name = "Label1",
                    .text = QStringLiteral("Изменить ключ"),
                    .place = {108, 10, 93, 13},
                    .press = handler(&Encryptor::Label1Click),
                    .toolTip = QStringLiteral("Изменить ключ (%1 или %2)")
                                   .arg(shortcut.toString(QKeySequence::NativeText),
                                        mnemonic.toString(QKeySequence::NativeText)),
                    .setUp = [this] { lookOfKeyButton(); }},
                   {.make = control(Label_key),
                    .name = "Label_key",
                    .text = QString::fromUtf8(kPublicKeyNotice),
                    .setUp =
                        [this] {
                            // Below the key button, however tall its caption made it.
                            const int noticeTop = Label1->geometry().bottom() + 4;
                            Label_key->setWordWrap(true);
                            Label_key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                            Label_key->setGeometry(112, noticeTop, 122, 100 - noticeTop);
                        }},
                   {.make = control(Label_status),
                    .name = "Label_status",
                    .place = {8, 102, 226, kStatusHeight},
                    .setUp =
                        [this] {
                            Label_status->setWordWrap(true);
                            Label_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                            Label_status->setTextFormat(Qt::PlainText);
                        }},
               });
    for (const QKeySequence& keys : {shortcut, mnemonic})
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                handler(&Encryptor::Label1Click));

    m_program.attachWindow(this);
    runtime::guarded(m_messages, [&] { m_program.FormCreate(defaultKey); });
}

TForm1::~TForm1()
{
    m_program.detachWindow(this);
}

void TForm1::lookOfKeyButton()
{
    // A flat button with the bold caption: it looks as the label always did, and it is in the
    // tab order and pressed by Space, by the shortcut, and by a screen reader's action.
    Label1->setFlat(true);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    // A flat button shows no focus of its own: a frame in the highlight colour does, and the
    // caption is underlined under the mouse as a link's.
    Label1->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid transparent; padding: 1px 3px; }"
                       "QPushButton:focus { border: 1px solid palette(highlight); }"
                       "QPushButton:hover { text-decoration: underline; }"));
    Label1->setCursor(Qt::PointingHandCursor);
    // Enter presses it as Space does, as on a dialog's buttons.
    Label1->setAutoDefault(true);
    // Sized to its caption: the desktop's sans-serif is wider than the font the place was laid
    // out for, and a button needs room for its frame of focus.
    const QSize fit = Label1->sizeHint();
    Label1->setGeometry(108, 10, std::max(93, fit.width()), std::max(13, fit.height()));
}

void TForm1::run(void (Encryptor::*handler)())
{
    runtime::guarded(m_messages, [this, handler] { std::invoke(handler, m_program); });
}

void TForm1::setPublicKeyNoticeShown(bool shown)
{
    Label_key->setVisible(shown);
}

void TForm1::setStatus(const std::string& text)
{
    const QString line = runtime::fromUtf8(text);
    Label_status->setText(line);
    // A long name may be cut at the window's edge: the tip holds it whole.
    Label_status->setToolTip(line);
    // The window grows to the lines of the text, and back.
    const QRect place = Label_status->geometry();
    const int lines = line.isEmpty() ? 0 : Label_status->heightForWidth(place.width());
    const int height = std::max(kHeight, place.top() + std::max(lines, kStatusHeight) + 4);
    Label_status->resize(place.width(), height - place.top() - 4);
    if (height != this->height())
        setFixedSize(width(), height);
}

void TForm1::focusCommand(Command command)
{
    (command == Command::Encode ? Button1 : Button2)->setFocus(Qt::OtherFocusReason);
}

void TForm1::chooseFile(const std::filesystem::path& file)
{
    m_program.chooseFile(file);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    runtime::guarded(m_messages, [this] { m_program.FormClose(); });
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    if (const auto file = droppedFile(event->mimeData())) {
        event->acceptProposedAction();
        runtime::guarded(m_messages, [&] { m_program.chooseFile(*file); });
    }
}

} // namespace tessik
