// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QString>

class QEvent;
class QFocusEvent;
class QKeyEvent;

namespace varnel {

// A masked edit field whose mask asks for a number of characters of any kind followed by optional
// ones (the shell's "CCCCCccccccccccccccc;0;_"): the text read is what was typed, typing stops at
// the field's maximum length, and the field cannot be left after a change by the person that
// left it shorter than the required count. Then it beeps, takes the focus back, swallows the click
// that tried to take the focus away, and reports the refusal through inputRefused(); the Escape key
// undoes the change. A text set by the program is not checked.
//
// With a required count of 0 the field is a plain edit field (for the login pane's password).
class MaskEdit final : public QLineEdit {
    Q_OBJECT

public:
    static constexpr const char* kRefusalText =
        "Invalid input value.  Use escape key to abandon changes";

    explicit MaskEdit(QWidget* parent = nullptr);

    void setRequiredLength(int count) { m_required = count; }
    // Shows `mask` for every character, in place of the style's own password dot.
    void setPasswordCharacter(QChar mask);
    int requiredLength() const noexcept { return m_required; }

    // The text the field goes back to on Escape: the one it had when it was entered or last set.
    const QString& savedText() const noexcept { return m_saved; }

signals:
    // The field was left after a change too short and took the focus back; `message` is the error.
    void inputRefused(const QString& message);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool acceptable() const;
    void refuseExit();

    int m_required = 0;
    QString m_saved;
    // Set while the focus comes back after a refusal, so the change is still there to undo.
    bool m_reEnter = false;
    // Set from a refusal until the events of the moment are done: a mouse press that moved the
    // focus away is swallowed, so a button clicked out of a refused field does not fire.
    bool m_swallowPress = false;
};

} // namespace varnel
