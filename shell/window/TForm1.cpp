// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/TForm1.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "runtime/RuntimeError.h"
#include "runtime/qt/ControlTable.h"
#include "runtime/qt/OneLineField.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Text.h"
#include "shell/Rules.h"
#include "shell/window/MaskEdit.h"
#include "shell/window/TabControl.h"
#include "shell/window/WarningsLogDialog.h"
#include "shell/window/WindowFitter.h"

namespace varnel {

namespace {

// How soon an end of the session that waits for a running handler looks again.
constexpr int kEndSessionRetryMs = 20;
// How often, and how soon, a window that asked for the focus for a question asks again.
constexpr int kActivationRetries = 5;
constexpr int kActivationRetryMs = 100;

// How the window finds its controls in the table: a text by its Field, a pane by its Pane, a
// right's check box by its letter index.
constexpr int key(Field field)
{
    return static_cast<int>(field);
}
constexpr int key(Pane pane)
{
    return 100 + static_cast<int>(pane);
}
constexpr int rightKey(int letter)
{
    return 200 + letter;
}
// The fields of the administration page that show and take a slot's values.
constexpr int kSlotGroup = 1;

// Each question's label and the field that takes its answer: both are read under the question's
// text once there is one, and under their rows' names before.
constexpr std::pair<Field, Field> kQuestions[] = {
    {Field::Label_q1, Field::Edit_q1},
    {Field::Label_q2, Field::Edit_q2},
    {Field::Label_q3, Field::Edit_q3},
    {Field::Label_auQ, Field::Edit_AuA},
};

} // namespace

TForm1::TForm1(ShellServices services, runtime::Messages& messages, QWidget* parent)
    : QWidget(parent), m_messages(messages), m_shell(*this, Timer1, std::move(services))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // The window's caption is its object's name; a screen reader gets the program's.
    setAccessibleName(QStringLiteral("Оболочка доступа varnel"));
    // Left and top place the window's frame; the size goes to its inside, since the frame's
    // thickness is the window manager's.
    move(kDrawn.topLeft());
    resize(kDrawn.size());
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    setFont(font);

    m_controls = std::make_unique<runtime::ControlTable>(*this, controlRows());
    m_timeLeftTick = new QTimer(this);
    m_timeLeftTick->setSingleShot(true);
    // Where the screen is smaller than that, the window is fitted to it and its controls scroll.
    m_fitter = new WindowFitter(*this, kDrawn);
    wireEvents();
    Edit_login->setFocus();

    handle(&Shell::FormCreate);
}

TForm1::~TForm1()
{
    // The controls go after this object's own parts; nothing they still send may reach it.
    Timer1.setHandler({});
    m_timeLeftTick->stop();
    // Gone before this object's own parts, since it tells this object when it goes.
    delete m_logView;
    QObject::disconnect(MaskEdit_pas, nullptr, this, nullptr);
}

std::function<void()> TForm1::runs(void (Shell::*handler)())
{
    return [this, handler] { handle(handler); };
}

std::vector<runtime::ControlRow> TForm1::controlRows()
{
    using runtime::control;
    const QString rights = QStringLiteral("Права доступа к дискам");
    const auto tabs = [](QWidget& parent, const QString&) {
        return new TabControl({QStringLiteral("Пользователь 1"), QStringLiteral("Пользователь 2"),
                               QStringLiteral("Пользователь 3"), QStringLiteral("Пользователь 4")},
                              &parent);
    };
    // Each field is read under the caption beside it (its buddy), not under the title of its box.
    // The captions hold no '&', so none of them turns into a mnemonic.
    return {
        // The login pane.
        {.make = control(GroupBox_log),
         .name = "GroupBox_log",
         .text = QStringLiteral("Регистрация пользователя"),
         .place = {104, 136, 473, 129},
         .key = key(Pane::Login)},
        {.make = control(Label_login),
         .name = "Label_login",
         .parent = "GroupBox_log",
         .text = QStringLiteral("Введите логин"),
         .place = {16, 28, 100, 0},
         .buddy = "Edit_login"},
        {.make = control(Label_password),
         .name = "Label_password",
         .parent = "GroupBox_log",
         .text = QStringLiteral("Введите пароль"),
         .place = {16, 60, 100, 0},
         .buddy = "MaskEdit_password"},
        {.make = control(Edit_login),
         .name = "Edit_login",
         .parent = "GroupBox_log",
         .text = runtime::fromUtf8(std::string(kLoginPrompt)),
         .place = {120, 20, 345, 21},
         .key = key(Field::Edit_login),
         // The initial text is selected whenever the field gets the focus, so typing replaces it.
         .setUp = [this] { Edit_login->installEventFilter(this); }},
        {.make = control(MaskEdit_password),
         .name = "MaskEdit_password",
         .parent = "GroupBox_log",
         .place = {120, 52, 345, 21},
         .enter = "Button_ok",
         .key = key(Field::MaskEdit_password),
         .setUp = [this] { MaskEdit_password->setPasswordCharacter(u'*'); }},
        {.make = control(Button_ok),
         .name = "Button_ok",
         .parent = "GroupBox_log",
         .text = QStringLiteral("Вход"),
         .place = {16, 96, 75, 25},
         .press = runs(&Shell::Button_okClick)},
        {.make = control(Button_clear),
         .name = "Button_clear",
         .parent = "GroupBox_log",
         .text = QStringLiteral("Очистить"),
         .place = {120, 96, 75, 25},
         .press = runs(&Shell::Button_clearClick)},
        {.make = control(Button_exit),
         .name = "Button_exit",
         .parent = "GroupBox_log",
         .text = QStringLiteral("Выход"),
         .place = {384, 96, 75, 25},
         .press = runs(&Shell::Button_exitClick)},
        // One line between the fields and the buttons, empty until a question sends the user
        // back.
        {.make = control(Label_reason),
         .name = "Label_reason",
         .parent = "GroupBox_log",
         .place = {16, 76, 449, 17},
         .key = key(Field::Label_reason)},
        // The pane has no room for a second line: it stands right below the pane, shown with it.
        {.make = control(Label_lastChance),
         .name = "Label_lastChance",
         .place = {104, 269, 473, 17},
         .key = key(Field::Label_lastChance)},

        // The administration page.
        {.make = control(TabControl1, tabs, &TabControl::changed),
         .name = "TabControl1",
         .place = {8, 8, 673, 433},
         .press = runs(&Shell::TabControl1Change),
         .key = key(Pane::Admin),
         .hidden = true},
        {.make = control(Label_name),
         .name = "Label_name",
         .parent = "TabControl1",
         .text = QStringLiteral("Имя пользователя"),
         .place = {8, 32, 156, 0},
         .buddy = "Edit_name",
         .group = kSlotGroup},
        {.make = control(Label_pas),
         .name = "Label_pas",
         .parent = "TabControl1",
         .text = runtime::fromUtf8("Пароль (" + passwordMinLengthText() + ")"),
         .place = {8, 56, 156, 0},
         .buddy = "MaskEdit_pas",
         .group = kSlotGroup},
        {.make = control(Label_date),
         .name = "Label_date",
         .parent = "TabControl1",
         .text = QStringLiteral("Дата регистрации"),
         .place = {8, 80, 156, 0},
         .buddy = "Edit_date",
         .group = kSlotGroup},
        {.make = control(Label_wrights),
         .name = "Label_wrights",
         .parent = "TabControl1",
         .text = rights,
         .place = {8, 104, 132, 0},
         .group = kSlotGroup},
        {.make = control(Edit_name),
         .name = "Edit_name",
         .parent = "TabControl1",
         .place = {168, 24, 193, 21},
         .key = key(Field::Edit_name),
         .group = kSlotGroup},
        // Five characters of any kind, then up to fifteen more.
        {.make = control(MaskEdit_pas),
         .name = "MaskEdit_pas",
         .parent = "TabControl1",
         .place = {168, 48, 193, 21},
         .key = key(Field::MaskEdit_pas),
         .group = kSlotGroup,
         .setUp =
             [this] {
                 MaskEdit_pas->setRequiredLength(static_cast<int>(kPasswordMinChars));
                 MaskEdit_pas->setMaxLength(static_cast<int>(kPasswordMaxChars));
                 MaskEdit_pas->setPasswordCharacter(u'*');
             }},
        // The rights' boxes are read with the caption of their row.
        {.make = control(CheckBox_a),
         .name = "CheckBox_a",
         .parent = "TabControl1",
         .text = QStringLiteral("A"),
         .place = {144, 104, 33, 17},
         .description = rights,
         .key = rightKey(0),
         .group = kSlotGroup},
        {.make = control(CheckBox_b),
         .name = "CheckBox_b",
         .parent = "TabControl1",
         .text = QStringLiteral("B"),
         .place = {184, 104, 33, 17},
         .description = rights,
         .key = rightKey(1),
         .group = kSlotGroup},
        {.make = control(CheckBox_c),
         .name = "CheckBox_c",
         .parent = "TabControl1",
         .text = QStringLiteral("C"),
         .place = {224, 104, 33, 17},
         .description = rights,
         .key = rightKey(2),
         .group = kSlotGroup},
        {.make = control(CheckBox_d),
         .name = "CheckBox_d",
         .parent = "TabControl1",
         .text = QStringLiteral("D"),
         .place = {264, 104, 33, 17},
         .description = rights,
         .key = rightKey(3),
         .group = kSlotGroup},
        {.make = control(CheckBox_e),
         .name = "CheckBox_e",
         .parent = "TabControl1",
         .text = QStringLiteral("E"),
         .place = {304, 104, 33, 17},
         .description = rights,
         .key = rightKey(4),
         .group = kSlotGroup},
        {.make = control(Button_change),
         .name = "Button_change",
         .parent = "TabControl1",
         .text = QStringLiteral("Внести изменения"),
         .place = {8, 128, 121, 25},
         .press = runs(&Shell::Button_changeClick),
         .group = kSlotGroup},
        {.make = control(Edit_date),
         .name = "Edit_date",
         .parent = "TabControl1",
         .place = {168, 72, 193, 21},
         .key = key(Field::Edit_date),
         .group = kSlotGroup,
         .setUp = [this] { Edit_date->setReadOnly(true); }},
        // On the registration date's line, right of it.
        {.make = control(Label_expiry),
         .name = "Label_expiry",
         .parent = "TabControl1",
         .text = QStringLiteral("Пароль действует до"),
         .place = {376, 80, 112, 0},
         .buddy = "Edit_expiry",
         .group = kSlotGroup},
        {.make = control(Edit_expiry),
         .name = "Edit_expiry",
         .parent = "TabControl1",
         .place = {496, 72, 169, 21},
         .key = key(Field::Edit_expiry),
         .group = kSlotGroup,
         .setUp = [this] { Edit_expiry->setReadOnly(true); }},
        {.make = control(Button_close),
         .name = "Button_close",
         .parent = "TabControl1",
         .text = QStringLiteral("Выход"),
         .place = {136, 128, 75, 25},
         .press = runs(&Shell::Button_closeClick)},
        // On the row of the page's buttons, right of "Окно регистрации", which lies over the page
        // beside "Выход"; as wide as its caption needs.
        {.make = control(Button_warnLog),
         .name = "Button_warnLog",
         .parent = "TabControl1",
         .text = QStringLiteral("Журнал предупреждений"),
         .place = {344, 128, 145, 25},
         .press = runs(&Shell::Button_warnLogClick),
         .setUp =
             [this] {
                 Button_warnLog->resize(
                     std::max(Button_warnLog->width(), Button_warnLog->sizeHint().width()),
                     Button_warnLog->height());
             }},

        // The control-questions pane, inside the administration page.
        {.make = control(GroupBox_q),
         .name = "GroupBox_q",
         .parent = "TabControl1",
         .text = QStringLiteral("Ответы на контрольные вопросы"),
         .place = {0, 160, 417, 177},
         .key = key(Pane::Questions),
         .hidden = true},
        {.make = control(Label_q1),
         .name = "Label_q1",
         .parent = "GroupBox_q",
         .text = QStringLiteral("Label_q1"),
         .place = {8, 20, 0, 0},
         .accessibleName = QStringLiteral("Контрольный вопрос 1"),
         .key = key(Field::Label_q1)},
        {.make = control(Label_q2),
         .name = "Label_q2",
         .parent = "GroupBox_q",
         .text = QStringLiteral("Label_q2"),
         .place = {8, 60, 0, 0},
         .accessibleName = QStringLiteral("Контрольный вопрос 2"),
         .key = key(Field::Label_q2)},
        {.make = control(Label_q3),
         .name = "Label_q3",
         .parent = "GroupBox_q",
         .text = QStringLiteral("Label_q3"),
         .place = {8, 100, 0, 0},
         .accessibleName = QStringLiteral("Контрольный вопрос 3"),
         .key = key(Field::Label_q3)},
        {.make = control(Edit_q1),
         .name = "Edit_q1",
         .parent = "GroupBox_q",
         .place = {8, 36, 401, 21},
         .enter = "Button_q",
         .accessibleName = QStringLiteral("Ответ на контрольный вопрос 1"),
         .key = key(Field::Edit_q1)},
        {.make = control(Edit_q2),
         .name = "Edit_q2",
         .parent = "GroupBox_q",
         .place = {8, 76, 401, 21},
         .enter = "Button_q",
         .accessibleName = QStringLiteral("Ответ на контрольный вопрос 2"),
         .key = key(Field::Edit_q2)},
        {.make = control(Edit_q3),
         .name = "Edit_q3",
         .parent = "GroupBox_q",
         .place = {8, 116, 401, 21},
         .enter = "Button_q",
         .accessibleName = QStringLiteral("Ответ на контрольный вопрос 3"),
         .key = key(Field::Edit_q3)},
        {.make = control(Button_q),
         .name = "Button_q",
         .parent = "GroupBox_q",
         .text = QStringLiteral("Сделано"),
         .place = {8, 144, 75, 25},
         .press = runs(&Shell::Button_qClick)},
        // It shows a typed login: never read as markup.
        {.make = control(Label_status),
         .name = "Label_status",
         .parent = "TabControl1",
         .place = {8, 344, 657, 17},
         .key = key(Field::Label_status),
         .setUp = [this] { Label_status->setTextFormat(Qt::PlainText); }},

        // The caption stays the window's own; what the button does is said beside it.
        {.make = control(Button_log),
         .name = "Button_log",
         .text = QStringLiteral("Окно регистрации"),
         .place = {224, 136, 121, 25},
         .press = runs(&Shell::Button_logClick),
         .description = QStringLiteral("Завершить работу и скрыть папки"),
         .toolTip = QStringLiteral("Завершить работу и скрыть папки"),
         .key = key(Pane::LogButton),
         .hidden = true},
        {.make = control(GroupBox_work),
         .name = "GroupBox_work",
         .text = QStringLiteral("Рабочий сеанс"),
         .place = {104, 168, 473, 85},
         .key = key(Pane::Work),
         .hidden = true},
        {.make = control(Label_workFolders),
         .name = "Label_workFolders",
         .parent = "GroupBox_work",
         .place = {16, 20, 449, 17},
         .key = key(Field::Label_workFolders)},
        {.make = control(Label_workNext),
         .name = "Label_workNext",
         .parent = "GroupBox_work",
         .place = {16, 40, 449, 17},
         .key = key(Field::Label_workNext)},
        {.make = control(Label_workExpiry),
         .name = "Label_workExpiry",
         .parent = "GroupBox_work",
         .place = {16, 60, 449, 17},
         .key = key(Field::Label_workExpiry)},

        // The authentication pane.
        {.make = control(GroupBox_au),
         .name = "GroupBox_au",
         .text = QStringLiteral("Аутентификационный вопрос"),
         .place = {144, 160, 441, 113},
         .key = key(Pane::Auth),
         .hidden = true},
        {.make = control(Label_auQ),
         .name = "Label_auQ",
         .parent = "GroupBox_au",
         .text = QStringLiteral("Label_auQ"),
         .place = {16, 24, 0, 0},
         .accessibleName = QStringLiteral("Аутентификационный вопрос"),
         .key = key(Field::Label_auQ)},
        {.make = control(Edit_AuA),
         .name = "Edit_AuA",
         .parent = "GroupBox_au",
         .place = {16, 48, 417, 21},
         .enter = "Button_AuOk",
         .accessibleName = QStringLiteral("Ответ на аутентификационный вопрос"),
         .key = key(Field::Edit_AuA)},
        {.make = control(Button_AuOk),
         .name = "Button_AuOk",
         .parent = "GroupBox_au",
         .text = QStringLiteral("Ввод"),
         .place = {176, 80, 75, 25},
         .press = runs(&Shell::Button_AuOkClick)},
        // Beside the button, on the button's text line. The countdown is read out when it changes
        // only if asked for: a reader is not interrupted every second.
        {.make = control(Label_timeLeft),
         .name = "Label_timeLeft",
         .parent = "GroupBox_au",
         .place = {264, 84, 169, 17},
         .description = QStringLiteral("Время, оставшееся на ответ"),
         .key = key(Field::Label_timeLeft)},
        {.make = control(Label_auExpiry),
         .name = "Label_auExpiry",
         .place = {144, 277, 441, 17},
         .key = key(Field::Label_auExpiry),
         .hidden = true},
    };
}

void TForm1::nameByQuestion(Field question)
{
    for (const auto& [caption, answerField] : kQuestions) {
        if (caption != question)
            continue;
        QLabel* const label = this->label(caption);
        QLineEdit* const answer = edit(answerField);
        const QString text = label->text();
        const bool asked = !text.isEmpty() && text != label->objectName();
        label->setAccessibleName(asked ? text : m_controls->rowOf(label).accessibleName);
        answer->setAccessibleName(asked ? text : m_controls->rowOf(answer).accessibleName);
    }
}

void TForm1::wireEvents()
{
    connect(m_timeLeftTick, &QTimer::timeout, this, &TForm1::refreshTimeLeft);
    connect(MaskEdit_pas, &MaskEdit::inputRefused, this, [this](const QString& message) {
        m_messages.showError(runtime::errorBoxText(runtime::toUtf8(message)));
    });
    Timer1.setHandler([this] { handle(&Shell::Timer1Timer); });
    // No field of the window that takes text takes more than one line.
    for (QLineEdit* field : m_controls->all<QLineEdit>())
        if (!field->isReadOnly())
            runtime::keepOneLine(*field, m_messages);
}

template <class Handler>
bool TForm1::run(Handler&& handler)
{
    bool completed = false;
    ++m_handlersRunning;
    runtime::guarded(m_messages, [&] {
        handler();
        completed = true;
    });
    --m_handlersRunning;
    // A handler may have asked a question or ended the answer phase.
    refreshTimeLeft();
    return completed;
}

void TForm1::refreshTimeLeft()
{
    std::int64_t left = -1;
    runtime::guarded(m_messages, [&] { left = m_shell.showTimeLeft(); });
    if (left <= 0) {
        m_timeLeftTick->stop();
        return;
    }
    // Just after the shown second has run out.
    m_timeLeftTick->start(static_cast<int>((left - 1) % 1000 + 1));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_login && event->type() == QEvent::FocusIn &&
        Edit_login->text() == runtime::fromUtf8(std::string(kLoginPrompt))) {
        Edit_login->selectAll();
        // A click that gave the focus puts the cursor where it was pressed: select once it has.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            QTimer::singleShot(0, Edit_login, [edit = Edit_login] {
                if (edit->text() == runtime::fromUtf8(std::string(kLoginPrompt)))
                    edit->selectAll();
            });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::endSession()
{
    if (m_handlersRunning > 0) {
        // The handler goes on behind its box as after an OK; the files stay its own until it
        // returns, so the shutdown waits for that.
        if (QWidget* box = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
            else
                box->close();
        }
        QTimer::singleShot(kEndSessionRetryMs, this, &TForm1::endSession);
        return;
    }
    m_endingSession = true;
    close();
    if (isVisible())
        QCoreApplication::exit(1);
}

bool TForm1::handle(void (Shell::*handler)())
{
    return run([this, handler] { (m_shell.*handler)(); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The administrator may choose to stay with control questions still unanswered; an end of
    // the session asks nobody.
    bool mayClose = true;
    if (!m_endingSession)
        run([&] { mayClose = m_shell.mayLeavePage(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    // A shutdown that failed keeps the window open; the next close runs it again.
    if (handle(&Shell::FormClose))
        event->accept();
    else
        event->ignore();
}

QWidget* TForm1::paneWidget(Pane pane) const
{
    QWidget* widget = m_controls->find(key(pane));
    return widget != nullptr ? widget : GroupBox_log;
}

void TForm1::setPaneVisible(Pane pane, bool visible)
{
    paneWidget(pane)->setVisible(visible);
    // The lines below a pane come and go with it.
    if (pane == Pane::Login)
        Label_lastChance->setVisible(visible);
    if (pane == Pane::Auth)
        Label_auExpiry->setVisible(visible);
    // The log is not left on the screen once the administration page is put away.
    if (pane == Pane::Admin && !visible && m_logView != nullptr)
        m_logView->close();
}

void TForm1::setPaneEnabled(Pane pane, bool enabled)
{
    paneWidget(pane)->setEnabled(enabled);
    if (pane == Pane::Login)
        Label_lastChance->setEnabled(enabled);
    if (pane == Pane::Auth)
        Label_auExpiry->setEnabled(enabled);
}

bool TForm1::paneVisible(Pane pane) const
{
    // The pane's own setting: a pane inside a hidden administration page still counts as visible.
    return !paneWidget(pane)->isHidden();
}

bool TForm1::paneEnabled(Pane pane) const
{
    // Also the pane's own setting, whatever its parent's.
    const QWidget* widget = paneWidget(pane);
    return widget->isEnabledTo(widget->parentWidget());
}

QLabel* TForm1::label(Field field) const
{
    return qobject_cast<QLabel*>(m_controls->find(key(field)));
}

QLineEdit* TForm1::edit(Field field) const
{
    return qobject_cast<QLineEdit*>(m_controls->find(key(field)));
}

std::string TForm1::text(Field field) const
{
    // The folders' line may be shortened on the screen; its whole text is its tool tip.
    if (field == Field::Label_workFolders)
        return runtime::toUtf8(Label_workFolders->toolTip());
    if (const QLabel* l = label(field))
        return runtime::toUtf8(l->text());
    return runtime::toUtf8(edit(field)->text());
}

void TForm1::setText(Field field, const std::string& text)
{
    if (field == Field::Label_workFolders) {
        // A long path is shortened in its middle, so that the folders and the path's end show.
        const QString whole = runtime::fromUtf8(text);
        Label_workFolders->setToolTip(whole);
        Label_workFolders->setAccessibleName(whole);
        Label_workFolders->setText(Label_workFolders->fontMetrics().elidedText(
            whole, Qt::ElideMiddle, Label_workFolders->width()));
        return;
    }
    if (QLabel* l = label(field)) {
        const QString shown = runtime::fromUtf8(text);
        // The countdown sets its text every second, mostly unchanged.
        if (l->text() == shown)
            return;
        l->setText(shown);
        // A label placed with a size keeps the line it was placed on; one sized to its caption
        // (a question) is sized anew and read under its text.
        if (m_controls->rowOf(l).place.height() != 0)
            return;
        l->adjustSize();
        nameByQuestion(field);
        return;
    }
    edit(field)->setText(runtime::fromUtf8(text));
}

QCheckBox* TForm1::rightBox(int letter) const
{
    auto* box = qobject_cast<QCheckBox*>(m_controls->find(rightKey(letter)));
    if (box == nullptr)
        throw std::out_of_range("no right of that letter");
    return box;
}

bool TForm1::rightChecked(int letter) const
{
    return rightBox(letter)->isChecked();
}

void TForm1::setRightChecked(int letter, bool checked)
{
    rightBox(letter)->setChecked(checked);
}

int TForm1::tabIndex() const
{
    return TabControl1->tabIndex();
}

void TForm1::setTabIndex(int index)
{
    TabControl1->setTabIndex(index);
}

void TForm1::setSlotEnabled(bool enabled)
{
    for (QWidget* control : m_controls->group(kSlotGroup))
        control->setEnabled(enabled);
}

bool TForm1::slotEnabled() const
{
    return Edit_name->isEnabledTo(TabControl1);
}

void TForm1::closeWindow()
{
    close();
}

void TForm1::requestAttention()
{
    // A minimised window is restored first; raise and activate bring it over the others where
    // the window manager allows, and the urgency hint asks for attention where it does not.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    QApplication::alert(this);
    // On X11 the toolkit asks for the focus with the time of the last event it saw from the
    // server, and the server ignores a request older than the last change of focus: with nobody
    // typing here for minutes, the first request is too old. The request itself and the urgency
    // hint bring the server's time back here, so the request is made again once they have.
    m_activationRetries = kActivationRetries;
    QTimer::singleShot(kActivationRetryMs, this, &TForm1::retryActivation);
}

void TForm1::retryActivation()
{
    if (isActiveWindow() || !isVisible() || m_activationRetries <= 0)
        return;
    --m_activationRetries;
    raise();
    activateWindow();
    QTimer::singleShot(kActivationRetryMs, this, &TForm1::retryActivation);
}

void TForm1::focus(Field field)
{
    if (QLineEdit* e = edit(field))
        e->setFocus(Qt::OtherFocusReason);
}

void TForm1::showWarningsLog(const std::vector<std::string>& lines)
{
    if (m_logView == nullptr) {
        m_logView = new WarningsLogDialog(this);
        m_logView->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_logView, &WarningsLogDialog::refreshRequested, this,
                [this] { handle(&Shell::Button_warnLogClick); });
        connect(m_logView, &QObject::destroyed, this, [this] { m_logView = nullptr; });
    }
    m_logView->setLines(lines);
    m_logView->show();
    m_logView->raise();
    m_logView->activateWindow();
}

bool TForm1::confirmLeavingUnanswered()
{
    return runtime::askTwoWay(this, runtime::QuestionLook::Question, kLeaveQuestionsText,
                              kStayButton, kLeaveButton, "leaveQuestionsBox");
}

bool TForm1::confirmDroppingEdits(const std::string& question, const std::string& dropButton)
{
    return runtime::askTwoWay(this, runtime::QuestionLook::Question, question, kKeepEditsButton,
                              dropButton, "dropEditsBox");
}

} // namespace varnel
