// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/qt/OneLineField.h"

#include <optional>
#include <string>

#include <QLineEdit>
#include <QValidator>

#include "runtime/Messages.h"
#include "runtime/OneLine.h"
#include "runtime/qt/Text.h"

namespace runtime {

namespace {

// The line edit asks its validator after every edit, with the cursor where the edit left it, and
// undoes an edit found invalid; a text fixed by the validator replaces the edited one.
class OneLineValidator final : public QValidator {
public:
    OneLineValidator(QLineEdit& field, Messages& messages)
        : QValidator(&field), m_shown(field.text())
    {
        // Sent after the validator has seen the edit: until then this is the text before it.
        connect(&field, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_shown = text; });
        // Sent also when a paste is longer than the field takes; only a refusal of this rule is
        // said here, and after the edit, outside the field's own handling of it.
        connect(&field, &QLineEdit::inputRejected, this, [this, &messages] {
            if (!m_refused)
                return;
            m_refused = false;
            QMetaObject::invokeMethod(
                this, [&messages] { messages.showMessage(std::string(kOneLineRefusal)); },
                Qt::QueuedConnection);
        });
    }

    State validate(QString& input, int& pos) const override
    {
        m_refused = false;
        if (!isOneLine(toUtf8(m_shown)))
            return Acceptable;
        const QString after = input.mid(pos);
        const std::optional<std::string> kept = oneLineEdit(toUtf8(input.left(pos)), toUtf8(after));
        if (!kept) {
            m_refused = true;
            return Invalid;
        }
        const QString before = fromUtf8(*kept);
        if (before.size() != pos) {
            input = before + after;
            pos = static_cast<int>(before.size());
        }
        return Acceptable;
    }

private:
    QString m_shown;
    mutable bool m_refused = false;
};

} // namespace

void keepOneLine(QLineEdit& field, Messages& messages)
{
    field.setValidator(new OneLineValidator(field, messages));
}

} // namespace runtime
