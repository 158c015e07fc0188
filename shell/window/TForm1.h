// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QRect>
#include <QWidget>

#include "runtime/Messages.h"
#include "shell/Shell.h"
#include "shell/ShellUi.h"
#include "shell/window/QtQuestionTimer.h"

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace runtime {
class ControlTable;
struct ControlRow;
} // namespace runtime

namespace varnel {

class MaskEdit;
class WindowFitter;
class TabControl;
class WarningsLogDialog;

// The shell window, object "Form1". Its controls are made from one table of rows (controlRows, over
// runtime::ControlTable) and kept as its members under their own names; each button's row runs
// the shell's handler of the same name through the error guard (handle), so an error ends the
// handler with the error box and the window goes on.
//
// Places are those of the window's layout, relative to the parent control. The controls of the
// administration page are children of TabControl1 and are placed relative to it; its flat tabs
// run along its top. Labels size themselves to their text, since the desktop font is not the one
// the layout's label sizes were measured in and a question text is longer than its placeholder.
class TForm1 final : public QWidget, public ShellUi {
    Q_OBJECT

public:
    // Builds the controls and runs FormCreate; an error there is shown and the window keeps its
    // initial state.
    TForm1(ShellServices services, runtime::Messages& messages, QWidget* parent = nullptr);
    ~TForm1() override;

    // ShellUi
    void setPaneVisible(Pane pane, bool visible) override;
    void setPaneEnabled(Pane pane, bool enabled) override;
    bool paneVisible(Pane pane) const override;
    bool paneEnabled(Pane pane) const override;
    std::string text(Field field) const override;
    void setText(Field field, const std::string& text) override;
    bool rightChecked(int letter) const override;
    void setRightChecked(int letter, bool checked) override;
    int tabIndex() const override;
    void setTabIndex(int index) override;
    void setSlotEnabled(bool enabled) override;
    bool slotEnabled() const override;
    void closeWindow() override;
    void requestAttention() override;
    void focus(Field field) override;
    bool confirmLeavingUnanswered() override;
    bool confirmDroppingEdits(const std::string& question, const std::string& dropButton) override;
    void showWarningsLog(const std::vector<std::string>& lines) override;

    Shell& shell() noexcept { return m_shell; }
    // The window's place and inside size as drawn; a smaller screen fits it (WindowFitter).
    static constexpr QRect kDrawn{203, 135, 696, 480};
    const WindowFitter& fitter() const noexcept { return *m_fitter; }
    runtime::Messages& messages() noexcept { return m_messages; }

    // Ends the run as closing the window does, for an end of the session that does not come
    // through the window (a signal). Inside a running handler (a message box open) the box is
    // closed as if confirmed, and the close follows once the handler has returned. A shutdown
    // that fails leaves the plain files for the next start to take over, and the program ends.
    void endSession();

    // Runs a handler of the shell as the window's events do: under the error guard, with the
    // time left shown anew afterwards. True when it ended without an error; a shutdown that
    // failed keeps the window open.
    bool handle(void (Shell::*handler)());

    // Login pane.
    QGroupBox* GroupBox_log = nullptr;
    QLabel* Label_login = nullptr;
    QLabel* Label_password = nullptr;
    QLineEdit* Edit_login = nullptr;
    MaskEdit* MaskEdit_password = nullptr;
    QPushButton* Button_ok = nullptr;
    QPushButton* Button_clear = nullptr;
    QPushButton* Button_exit = nullptr;
    // Why the person is back at the login pane after a question: a wrong or a missed answer.
    QLabel* Label_reason = nullptr;
    // Below the login pane, shown with it: one more failure annuls the login.
    QLabel* Label_lastChance = nullptr;

    // Administration page.
    TabControl* TabControl1 = nullptr;
    QLabel* Label_name = nullptr;
    QLabel* Label_pas = nullptr;
    QLabel* Label_date = nullptr;
    QLabel* Label_wrights = nullptr;
    QLineEdit* Edit_name = nullptr;
    MaskEdit* MaskEdit_pas = nullptr;
    QCheckBox* CheckBox_a = nullptr;
    QCheckBox* CheckBox_b = nullptr;
    QCheckBox* CheckBox_c = nullptr;
    QCheckBox* CheckBox_d = nullptr;
    QCheckBox* CheckBox_e = nullptr;
    QPushButton* Button_change = nullptr;
    QLineEdit* Edit_date = nullptr;
    QPushButton* Button_close = nullptr;
    // The shown slot's password end date, beside its registration date.
    QLabel* Label_expiry = nullptr;
    QLineEdit* Edit_expiry = nullptr;
    // Below the control-questions pane: what the last registration stored.
    QLabel* Label_status = nullptr;
    // Opens the view of the warnings log.
    QPushButton* Button_warnLog = nullptr;

    // Control-questions pane, inside the administration page.
    QGroupBox* GroupBox_q = nullptr;
    QLabel* Label_q1 = nullptr;
    QLabel* Label_q2 = nullptr;
    QLabel* Label_q3 = nullptr;
    QLineEdit* Edit_q1 = nullptr;
    QLineEdit* Edit_q2 = nullptr;
    QLineEdit* Edit_q3 = nullptr;
    QPushButton* Button_q = nullptr;

    QPushButton* Button_log = nullptr;

    // The working pane, below Button_log after a right answer: what is open, and where; when the
    // next question comes; the password's end.
    QGroupBox* GroupBox_work = nullptr;
    QLabel* Label_workFolders = nullptr;
    QLabel* Label_workNext = nullptr;
    QLabel* Label_workExpiry = nullptr;

    // Authentication pane.
    QGroupBox* GroupBox_au = nullptr;
    QLabel* Label_auQ = nullptr;
    QLineEdit* Edit_AuA = nullptr;
    QPushButton* Button_AuOk = nullptr;
    // The time left to answer, counting down.
    QLabel* Label_timeLeft = nullptr;
    // Below the authentication pane, shown with it: a password that ends soon.
    QLabel* Label_auExpiry = nullptr;

    // The view of the warnings log while it is open, else null.
    WarningsLogDialog* warningsLogView() const noexcept { return m_logView; }

    // The question timer, created running at 1000 ms.
    QtQuestionTimer Timer1;

    // Shows the time left to answer anew, and arms the next refresh for when the shown second
    // runs out. The window refreshes after every handler and on its own ticks; tests may call it.
    void refreshTimeLeft();
    // The refresh of the time left: active while an answer is awaited.
    const QTimer& timeLeftTick() const noexcept { return *m_timeLeftTick; }

    // The question that asks the administrator to stay with unanswered control questions, with
    // its buttons: staying is the default, and Escape stays too.
    static constexpr const char* kLeaveQuestionsText =
        "Пользователь ещё не ответил на новые контрольные вопросы. Без ответов ему будут "
        "задаваться только вопросы секретной функции.";
    static constexpr const char* kStayButton = "Остаться и ответить";
    static constexpr const char* kLeaveButton = "Уйти без ответов";
    // The button that keeps the values typed for a slot; the default, and Escape keeps them too.
    static constexpr const char* kKeepEditsButton = "Остаться";

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's controls, one row each: kind, parent, name, text, place, what it runs, how a
    // screen reader reads it and how the lookups below find it. Their order is the tab order.
    std::vector<runtime::ControlRow> controlRows();
    // What a button or a field of a row runs: the shell's handler, as `handle` runs it.
    std::function<void()> runs(void (Shell::*handler)());
    // A question's label and its answer field are read under the question's text once there is
    // one.
    void nameByQuestion(Field question);
    // What the table does not carry: the timers, the masked field's refusals, one-line fields.
    void wireEvents();
    QWidget* paneWidget(Pane pane) const;
    QLabel* label(Field field) const;
    QLineEdit* edit(Field field) const;
    QCheckBox* rightBox(int letter) const;
    // Runs a handler under the error guard; true when it ended without an error.
    template <class Handler>
    bool run(Handler&& handler);

    runtime::Messages& m_messages;
    // Made in the constructor's body, once the window's font is set; it outlives the shell, whose
    // last steps may still look up the controls.
    std::unique_ptr<runtime::ControlTable> m_controls;
    Shell m_shell;
    WindowFitter* m_fitter = nullptr;
    int m_handlersRunning = 0;
    QTimer* m_timeLeftTick = nullptr;
    // Asks for the focus again while the question's window has not got it.
    void retryActivation();
    int m_activationRetries = 0;
    // Set by an end of the session: the window closes without asking anything.
    bool m_endingSession = false;
    WarningsLogDialog* m_logView = nullptr;
};

} // namespace varnel
