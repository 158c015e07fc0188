// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/TForm1.h"

#include <algorithm>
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
#include "runtime/qt/OneLineField.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Text.h"
#include "shell/Rules.h"
#include "shell/window/MaskEdit.h"
#include "shell/window/TabControl.h"
#include "shell/window/WarningsLogDialog.h"
#include "shell/window/WindowFitter.h"

namespace varnel {

// What a screen reader calls a question's label and its answer field before a question is asked:
// the label's caption then is only its own object's name.
struct QuestionNames {
    QLabel* question;
    QLineEdit* answer;
    const char* label;
    const char* field;
};

namespace {

// How soon an end of the session that waits for a running handler looks again.
constexpr int kEndSessionRetryMs = 20;
// How often, and how soon, a window that asked for the focus for a question asks again.
constexpr int kActivationRetries = 5;
constexpr int kActivationRetryMs = 100;

template <class Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// A label sizes itself to its caption, at its place. A caption beside a control gets at most the
// room up to that control: where the desktop font is wider than the one the layout was drawn for,
// the caption is narrowed to fit rather than hidden under the control.
QLabel* placeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                   int room = 0)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    const int width = label->fontMetrics().horizontalAdvance(caption);
    if (room > 0 && width > room) {
        // Metrics of a stretched font round per glyph, so narrow step by step until it fits.
        QFont narrow = label->font();
        for (int stretch = room * 100 / width; stretch >= 70; --stretch) {
            narrow.setStretch(stretch);
            if (QFontMetrics(narrow).horizontalAdvance(caption) <= room)
                break;
        }
        label->setFont(narrow);
    }
    label->adjustSize();
    if (room > 0 && label->width() > room)
        label->resize(room, label->height());
    return label;
}

// A question and its answer field are read under the question's text once there is one.
void nameByQuestion(const QuestionNames& names)
{
    const QString text = names.question->text();
    const bool asked = !text.isEmpty() && text != names.question->objectName();
    names.question->setAccessibleName(asked ? text : QString::fromUtf8(names.label));
    names.answer->setAccessibleName(asked ? text : QString::fromUtf8(names.field));
}

} // namespace

TForm1::TForm1(ShellServices services, runtime::Messages& messages, QWidget* parent)
    : QWidget(parent), m_messages(messages), m_shell(*this, Timer1, std::move(services))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // Left and top place the window's frame; the size goes to its inside, since the frame's
    // thickness is the window manager's.
    move(kDrawn.topLeft());
    resize(kDrawn.size());
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    setFont(font);

    buildControls();
    // Where the screen is smaller than that, the window is fitted to it and its controls scroll.
    m_fitter = new WindowFitter(*this, kDrawn);
    nameControls();
    setTabOrderChain();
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

void TForm1::buildControls()
{
    GroupBox_log = place(new QGroupBox(QStringLiteral("Регистрация пользователя"), this),
                         "GroupBox_log", 104, 136, 473, 129);
    Label_login =
        placeLabel(GroupBox_log, "Label_login", QStringLiteral("Введите логин"), 16, 28, 100);
    Label_password =
        placeLabel(GroupBox_log, "Label_password", QStringLiteral("Введите пароль"), 16, 60, 100);
    Edit_login = place(new QLineEdit(runtime::fromUtf8(std::string(kLoginPrompt)), GroupBox_log),
                       "Edit_login", 120, 20, 345, 21);
    // The initial text is selected whenever the field gets the focus, so typing replaces it.
    Edit_login->installEventFilter(this);
    MaskEdit_password = place(new MaskEdit(GroupBox_log), "MaskEdit_password", 120, 52, 345, 21);
    MaskEdit_password->setPasswordCharacter(u'*');
    Button_ok =
        place(new QPushButton(QStringLiteral("Вход"), GroupBox_log), "Button_ok", 16, 96, 75, 25);
    Button_clear = place(new QPushButton(QStringLiteral("Очистить"), GroupBox_log), "Button_clear",
                         120, 96, 75, 25);
    Button_exit = place(new QPushButton(QStringLiteral("Выход"), GroupBox_log), "Button_exit", 384,
                        96, 75, 25);
    // One line between the fields and the buttons, empty until a question sends the user back.
    Label_reason = place(new QLabel(GroupBox_log), "Label_reason", 16, 76, 449, 17);
    // The pane has no room for a second line: it stands right below the pane, shown with it.
    Label_lastChance = place(new QLabel(this), "Label_lastChance", 104, 269, 473, 17);

    TabControl1 =
        place(new TabControl({QStringLiteral("Пользователь 1"), QStringLiteral("Пользователь 2"),
                              QStringLiteral("Пользователь 3"), QStringLiteral("Пользователь 4")},
                             this),
              "TabControl1", 8, 8, 673, 433);
    Label_name =
        placeLabel(TabControl1, "Label_name", QStringLiteral("Имя пользователя"), 8, 32, 156);
    Label_pas =
        placeLabel(TabControl1, "Label_pas",
                   runtime::fromUtf8("Пароль (" + passwordMinLengthText() + ")"), 8, 56, 156);
    Label_date =
        placeLabel(TabControl1, "Label_date", QStringLiteral("Дата регистрации"), 8, 80, 156);
    Label_wrights = placeLabel(TabControl1, "Label_wrights",
                               QStringLiteral("Права доступа к дискам"), 8, 104, 132);
    Edit_name = place(new QLineEdit(TabControl1), "Edit_name", 168, 24, 193, 21);
    // Five characters of any kind, then up to fifteen more.
    MaskEdit_pas = place(new MaskEdit(TabControl1), "MaskEdit_pas", 168, 48, 193, 21);
    MaskEdit_pas->setRequiredLength(static_cast<int>(kPasswordMinChars));
    MaskEdit_pas->setMaxLength(static_cast<int>(kPasswordMaxChars));
    MaskEdit_pas->setPasswordCharacter(u'*');
    CheckBox_a =
        place(new QCheckBox(QStringLiteral("A"), TabControl1), "CheckBox_a", 144, 104, 33, 17);
    CheckBox_b =
        place(new QCheckBox(QStringLiteral("B"), TabControl1), "CheckBox_b", 184, 104, 33, 17);
    CheckBox_c =
        place(new QCheckBox(QStringLiteral("C"), TabControl1), "CheckBox_c", 224, 104, 33, 17);
    CheckBox_d =
        place(new QCheckBox(QStringLiteral("D"), TabControl1), "CheckBox_d", 264, 104, 33, 17);
    CheckBox_e =
        place(new QCheckBox(QStringLiteral("E"), TabControl1), "CheckBox_e", 304, 104, 33, 17);
    Button_change = place(new QPushButton(QStringLiteral("Внести изменения"), TabControl1),
                          "Button_change", 8, 128, 121, 25);
    Edit_date = place(new QLineEdit(TabControl1), "Edit_date", 168, 72, 193, 21);
    Edit_date->setReadOnly(true);
    Button_close = place(new QPushButton(QStringLiteral("Выход"), TabControl1), "Button_close", 136,
                         128, 75, 25);
    // On the registration date's line, right of it.
    Label_expiry = placeLabel(TabControl1, "Label_expiry", QStringLiteral("Пароль действует до"),
                              376, 80, 112);
    Edit_expiry = place(new QLineEdit(TabControl1), "Edit_expiry", 496, 72, 169, 21);
    Edit_expiry->setReadOnly(true);
    // On the row of the page's buttons, right of "Окно регистрации", which lies over the page
    // beside "Выход".
    Button_warnLog = new QPushButton(QStringLiteral("Журнал предупреждений"), TabControl1);
    place(Button_warnLog, "Button_warnLog", 344, 128,
          std::max(145, Button_warnLog->sizeHint().width()), 25);

    GroupBox_q = place(new QGroupBox(QStringLiteral("Ответы на контрольные вопросы"), TabControl1),
                       "GroupBox_q", 0, 160, 417, 177);
    Label_q1 = placeLabel(GroupBox_q, "Label_q1", QStringLiteral("Label_q1"), 8, 20);
    Label_q2 = placeLabel(GroupBox_q, "Label_q2", QStringLiteral("Label_q2"), 8, 60);
    Label_q3 = placeLabel(GroupBox_q, "Label_q3", QStringLiteral("Label_q3"), 8, 100);
    Edit_q1 = place(new QLineEdit(GroupBox_q), "Edit_q1", 8, 36, 401, 21);
    Edit_q2 = place(new QLineEdit(GroupBox_q), "Edit_q2", 8, 76, 401, 21);
    Edit_q3 = place(new QLineEdit(GroupBox_q), "Edit_q3", 8, 116, 401, 21);
    Button_q =
        place(new QPushButton(QStringLiteral("Сделано"), GroupBox_q), "Button_q", 8, 144, 75, 25);
    Label_status = place(new QLabel(TabControl1), "Label_status", 8, 344, 657, 17);
    // It shows a typed login: never read as markup.
    Label_status->setTextFormat(Qt::PlainText);

    Button_log = place(new QPushButton(QStringLiteral("Окно регистрации"), this), "Button_log", 224,
                       136, 121, 25);
    GroupBox_work = place(new QGroupBox(QStringLiteral("Рабочий сеанс"), this), "GroupBox_work",
                          104, 168, 473, 85);
    Label_workFolders = place(new QLabel(GroupBox_work), "Label_workFolders", 16, 20, 449, 17);
    Label_workNext = place(new QLabel(GroupBox_work), "Label_workNext", 16, 40, 449, 17);
    Label_workExpiry = place(new QLabel(GroupBox_work), "Label_workExpiry", 16, 60, 449, 17);

    GroupBox_au = place(new QGroupBox(QStringLiteral("Аутентификационный вопрос"), this),
                        "GroupBox_au", 144, 160, 441, 113);
    Label_auQ = placeLabel(GroupBox_au, "Label_auQ", QStringLiteral("Label_auQ"), 16, 24);
    Edit_AuA = place(new QLineEdit(GroupBox_au), "Edit_AuA", 16, 48, 417, 21);
    Button_AuOk =
        place(new QPushButton(QStringLiteral("Ввод"), GroupBox_au), "Button_AuOk", 176, 80, 75, 25);
    // Beside the button, on the button's text line.
    Label_timeLeft = place(new QLabel(GroupBox_au), "Label_timeLeft", 264, 84, 169, 17);
    Label_auExpiry = place(new QLabel(this), "Label_auExpiry", 144, 277, 441, 17);
    m_timeLeftTick = new QTimer(this);
    m_timeLeftTick->setSingleShot(true);

    // Everything but the login pane starts hidden and disabled.
    for (QWidget* pane :
         {static_cast<QWidget*>(TabControl1), static_cast<QWidget*>(GroupBox_q),
          static_cast<QWidget*>(Button_log), static_cast<QWidget*>(GroupBox_au),
          static_cast<QWidget*>(GroupBox_work), static_cast<QWidget*>(Label_auExpiry)}) {
        pane->setVisible(false);
        pane->setEnabled(false);
    }
}

void TForm1::nameControls()
{
    // The window's caption is its object's name; a screen reader gets the program's.
    setAccessibleName(QStringLiteral("Оболочка доступа varnel"));
    // Each field is read under the caption beside it, not under the title of its box. The
    // captions hold no '&', so none of them turns into a mnemonic.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {Label_login, Edit_login}, {Label_password, MaskEdit_password},
        {Label_name, Edit_name},   {Label_pas, MaskEdit_pas},
        {Label_date, Edit_date},   {Label_expiry, Edit_expiry},
    };
    for (const auto& [caption, field] : buddies)
        caption->setBuddy(field);
    for (int letter = 0; letter < static_cast<int>(kWorkingFolders.size()); ++letter)
        rightBox(letter)->setAccessibleDescription(Label_wrights->text());
    for (Field field : {Field::Label_q1, Field::Label_q2, Field::Label_q3, Field::Label_auQ})
        nameByQuestion(questionNames(field));
    // The countdown is read out when it changes only if asked for: a reader is not interrupted
    // every second.
    Label_timeLeft->setAccessibleDescription(QStringLiteral("Время, оставшееся на ответ"));
    // The caption stays the window's own; what the button does is said beside it.
    Button_log->setToolTip(QStringLiteral("Завершить работу и скрыть папки"));
    Button_log->setAccessibleDescription(Button_log->toolTip());
}

QuestionNames TForm1::questionNames(Field field) const
{
    switch (field) {
    case Field::Label_q1:
        return {Label_q1, Edit_q1, "Контрольный вопрос 1", "Ответ на контрольный вопрос 1"};
    case Field::Label_q2:
        return {Label_q2, Edit_q2, "Контрольный вопрос 2", "Ответ на контрольный вопрос 2"};
    case Field::Label_q3:
        return {Label_q3, Edit_q3, "Контрольный вопрос 3", "Ответ на контрольный вопрос 3"};
    default:
        return {Label_auQ, Edit_AuA, "Аутентификационный вопрос",
                "Ответ на аутентификационный вопрос"};
    }
}

void TForm1::setTabOrderChain()
{
    QWidget* const chain[] = {
        Edit_login,  MaskEdit_password, Button_ok,      Button_clear,  Button_exit,
        TabControl1, Edit_name,         MaskEdit_pas,   CheckBox_a,    CheckBox_b,
        CheckBox_c,  CheckBox_d,        CheckBox_e,     Button_change, Edit_date,
        Edit_expiry, Button_close,      Button_warnLog, Edit_q1,       Edit_q2,
        Edit_q3,     Button_q,          Button_log,     Edit_AuA,      Button_AuOk,
    };
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TForm1::wireEvents()
{
    // Each button runs the shell's handler of its name.
    const std::pair<QPushButton*, void (Shell::*)()> clicks[] = {
        {Button_ok, &Shell::Button_okClick},           {Button_clear, &Shell::Button_clearClick},
        {Button_exit, &Shell::Button_exitClick},       {Button_log, &Shell::Button_logClick},
        {Button_AuOk, &Shell::Button_AuOkClick},       {Button_close, &Shell::Button_closeClick},
        {Button_change, &Shell::Button_changeClick},   {Button_q, &Shell::Button_qClick},
        {Button_warnLog, &Shell::Button_warnLogClick},
    };
    for (const auto& click : clicks) {
        void (Shell::*handler)() = click.second;
        connect(click.first, &QPushButton::clicked, this, [this, handler] { handle(handler); });
    }
    connect(TabControl1, &TabControl::changed, this, [this] { handle(&Shell::TabControl1Change); });
    connect(m_timeLeftTick, &QTimer::timeout, this, &TForm1::refreshTimeLeft);
    // Enter in the password field logs in, in the answer field sends the answer: as a click of
    // the pane's button, which does nothing while the pane is disabled.
    connect(MaskEdit_password, &QLineEdit::returnPressed, Button_ok, &QPushButton::click);
    connect(Edit_AuA, &QLineEdit::returnPressed, Button_AuOk, &QPushButton::click);
    for (QLineEdit* answer : {Edit_q1, Edit_q2, Edit_q3})
        connect(answer, &QLineEdit::returnPressed, Button_q, &QPushButton::click);
    connect(MaskEdit_pas, &MaskEdit::inputRefused, this, [this](const QString& message) {
        m_messages.showError(runtime::errorBoxText(runtime::toUtf8(message)));
    });
    Timer1.setHandler([this] { handle(&Shell::Timer1Timer); });
    // No field of the window takes more than one line.
    for (QLineEdit* field :
         {Edit_login, static_cast<QLineEdit*>(MaskEdit_password), Edit_AuA, Edit_name,
          static_cast<QLineEdit*>(MaskEdit_pas), Edit_q1, Edit_q2, Edit_q3})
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
    switch (pane) {
    case Pane::Login:
        return GroupBox_log;
    case Pane::Auth:
        return GroupBox_au;
    case Pane::Admin:
        return TabControl1;
    case Pane::Questions:
        return GroupBox_q;
    case Pane::LogButton:
        return Button_log;
    case Pane::Work:
        return GroupBox_work;
    }
    return GroupBox_log;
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
    switch (field) {
    case Field::Label_auQ:
        return Label_auQ;
    case Field::Label_timeLeft:
        return Label_timeLeft;
    case Field::Label_reason:
        return Label_reason;
    case Field::Label_status:
        return Label_status;
    case Field::Label_lastChance:
        return Label_lastChance;
    case Field::Label_auExpiry:
        return Label_auExpiry;
    case Field::Label_workFolders:
        return Label_workFolders;
    case Field::Label_workNext:
        return Label_workNext;
    case Field::Label_workExpiry:
        return Label_workExpiry;
    case Field::Label_q1:
        return Label_q1;
    case Field::Label_q2:
        return Label_q2;
    case Field::Label_q3:
        return Label_q3;
    default:
        return nullptr;
    }
}

QLineEdit* TForm1::edit(Field field) const
{
    switch (field) {
    case Field::Edit_login:
        return Edit_login;
    case Field::MaskEdit_password:
        return MaskEdit_password;
    case Field::Edit_AuA:
        return Edit_AuA;
    case Field::Edit_name:
        return Edit_name;
    case Field::MaskEdit_pas:
        return MaskEdit_pas;
    case Field::Edit_date:
        return Edit_date;
    case Field::Edit_expiry:
        return Edit_expiry;
    case Field::Edit_q1:
        return Edit_q1;
    case Field::Edit_q2:
        return Edit_q2;
    case Field::Edit_q3:
        return Edit_q3;
    default:
        return nullptr;
    }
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
        // These keep the line they were placed on.
        if (field == Field::Label_timeLeft || field == Field::Label_reason ||
            field == Field::Label_status || field == Field::Label_lastChance ||
            field == Field::Label_auExpiry || field == Field::Label_workNext ||
            field == Field::Label_workExpiry)
            return;
        l->adjustSize();
        nameByQuestion(questionNames(field));
        return;
    }
    edit(field)->setText(runtime::fromUtf8(text));
}

QCheckBox* TForm1::rightBox(int letter) const
{
    const std::array<QCheckBox*, 5> boxes{CheckBox_a, CheckBox_b, CheckBox_c, CheckBox_d,
                                          CheckBox_e};
    return boxes.at(static_cast<std::size_t>(letter));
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
    QWidget* const slot[] = {Label_name, Label_pas,    Label_date, Label_wrights, Label_expiry,
                             Edit_name,  MaskEdit_pas, Edit_date,  Edit_expiry,   CheckBox_a,
                             CheckBox_b, CheckBox_c,   CheckBox_d, CheckBox_e,    Button_change};
    for (QWidget* control : slot)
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
