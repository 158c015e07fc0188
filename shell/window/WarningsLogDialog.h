// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace varnel {

// The administrator's view of the warnings log: its lines as the log file holds them, oldest
// first and the newest in view, read-only, with a choice of one login whose lines alone are shown.
// It only shows what it is given; "Обновить" asks for the lines anew (refreshRequested).
class WarningsLogDialog final : public QDialog {
    Q_OBJECT

public:
    explicit WarningsLogDialog(QWidget* parent);

    // Shows `lines`, keeping the login chosen when the new lines name it too.
    void setLines(const std::vector<std::string>& lines);

    // What is shown: every line, or those of the chosen login.
    QString shownText() const;

    QComboBox* ComboBox_login = nullptr;
    QPlainTextEdit* Memo_log = nullptr;
    QLabel* Label_count = nullptr;
    QPushButton* Button_refresh = nullptr;
    QPushButton* Button_closeLog = nullptr;

signals:
    void refreshRequested();

private:
    void showChosen();

    struct Line {
        QString text;
        std::optional<QString> login;
    };
    std::vector<Line> m_lines;
};

} // namespace varnel
