// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/WarningsLogDialog.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "runtime/qt/Text.h"
#include "shell/Warnings.h"

namespace varnel {

namespace {

// Turns raw log lines into a read-only text that can be narrowed to one login. setLines parses and
// stores the lines, rebuilds the list of logins and ends in showChosen, which fills the text and
// the count from the stored lines. A new choice in the list runs showChosen alone, so filtering
// needs no new lines from outside. The list entry's data, not its caption, carries the filter
// between the two methods.
constexpr const char* kEveryLogin = "Все строки";

} // namespace

WarningsLogDialog::WarningsLogDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WarningsLogDialog"));
    setWindowTitle(QStringLiteral("Журнал предупреждений"));
    // The window it belongs to waits while it is open: the log is read on the administration
    // page, and nobody leaves that page with the log still on the screen.
    setWindowModality(Qt::WindowModal);
    resize(640, 400);

    auto* filterCaption = new QLabel(QStringLiteral("Логин:"), this);
    ComboBox_login = new QComboBox(this);
    ComboBox_login->setObjectName(QStringLiteral("ComboBox_login"));
    ComboBox_login->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filterCaption->setBuddy(ComboBox_login);
    Label_count = new QLabel(this);
    Label_count->setObjectName(QStringLiteral("Label_count"));

    Memo_log = new QPlainTextEdit(this);
    Memo_log->setObjectName(QStringLiteral("Memo_log"));
    Memo_log->setReadOnly(true);
    Memo_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_log->setAccessibleName(QStringLiteral("Строки журнала предупреждений"));

    Button_refresh = new QPushButton(QStringLiteral("Обновить"), this);
    Button_refresh->setObjectName(QStringLiteral("Button_refresh"));
    // QDialog makes a focused auto-default button the default one; with this off, Enter still goes
    // to Button_closeLog when the focus is here.
    Button_refresh->setAutoDefault(false);
    Button_closeLog = new QPushButton(QStringLiteral("Закрыть"), this);
    Button_closeLog->setObjectName(QStringLiteral("Button_closeLog"));
    Button_closeLog->setDefault(true);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterCaption);
    filterRow->addWidget(ComboBox_login);
    filterRow->addStretch(1);
    filterRow->addWidget(Label_count);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_refresh);
    buttons->addWidget(Button_closeLog);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(Memo_log, 1);
    layout->addLayout(buttons);

    connect(ComboBox_login, &QComboBox::currentIndexChanged, this, &WarningsLogDialog::showChosen);
    connect(Button_refresh, &QPushButton::clicked, this, &WarningsLogDialog::refreshRequested);
    connect(Button_closeLog, &QPushButton::clicked, this, &QDialog::accept);
}

void WarningsLogDialog::setLines(const std::vector<std::string>& lines)
{
    m_lines.clear();
    std::vector<QString> logins;
    for (const std::string& line : lines) {
        Line shown{runtime::fromUtf8(line), std::nullopt};
        // A line that yields no login keeps nullopt and is shown only when no login is chosen; an
        // empty login is a value and gets its own entry.
        if (const std::optional<std::string> login = warningValue(line)) {
            shown.login = runtime::fromUtf8(*login);
            logins.push_back(*shown.login);
        }
        m_lines.push_back(std::move(shown));
    }
    // std::unique drops only adjacent duplicates, so the sort must come first: b, a, b becomes a,
    // b, b and then a, b.
    std::sort(logins.begin(), logins.end());
    logins.erase(std::unique(logins.begin(), logins.end()), logins.end());

    // Read before clear(), which would lose the choice.
    const QVariant chosen = ComboBox_login->currentData();
    {
        // Refilling the list changes its current index, and each signal would run showChosen on a
        // half-built list. The block ends with this scope, and showChosen then runs once.
        const QSignalBlocker quiet(ComboBox_login);
        ComboBox_login->clear();
        // Added without data, so an invalid currentData() means no filter, while the empty login's
        // data is valid.
        ComboBox_login->addItem(QString::fromUtf8(kEveryLogin));
        for (const QString& login : logins)
            // An empty login (a login tried with an empty field) is named so.
            ComboBox_login->addItem(login.isEmpty() ? QStringLiteral("(пустой логин)") : login,
                                    login);
        // The login is looked up by value because its place can shift: with a and b listed, b is
        // at 2, and once a is gone it is at 1. A login no longer present gives -1 and falls back
        // to entry 0.
        const int again = chosen.isValid() ? ComboBox_login->findData(chosen) : -1;
        ComboBox_login->setCurrentIndex(again > 0 ? again : 0);
    }
    showChosen();
}

QString WarningsLogDialog::shownText() const
{
    return Memo_log->toPlainText();
}

void WarningsLogDialog::showChosen()
{
    const QVariant chosen = ComboBox_login->currentData();
    QStringList shown;
    for (const Line& line : m_lines)
        if (!chosen.isValid() || (line.login && *line.login == chosen.toString()))
            shown.push_back(line.text);
    Memo_log->setPlainText(shown.join(QLatin1Char('\n')));
    // The newest lines are the last: they are the ones in view.
    Memo_log->verticalScrollBar()->setValue(Memo_log->verticalScrollBar()->maximum());
    Memo_log->moveCursor(QTextCursor::End);
    // With 10 stored lines, 3 of them for the chosen login, this reads 3 of 10.
    Label_count->setText(QStringLiteral("Строк: %1 из %2")
                             .arg(shown.size())
                             .arg(static_cast<qsizetype>(m_lines.size())));
}

} // namespace varnel
