// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace varnel {

// The panes of the shell window that the handlers switch on and off.
enum class Pane {
    Login,     // GroupBox_log
    Auth,      // GroupBox_au
    Admin,     // TabControl1
    Questions, // GroupBox_q (inside TabControl1)
    LogButton, // Button_log
    Work,      // GroupBox_work: what a user's right answer has opened, shown with Button_log
};

// The texts of the shell window that the handlers read or write.
enum class Field {
    Edit_login,
    MaskEdit_password,
    Label_auQ,
    Edit_AuA,
    Label_timeLeft,    // in the authentication pane: the time left to answer
    Label_reason,      // in the login pane: why the person is back there
    Label_lastChance,  // below the login pane: that one more failure annuls the login
    Label_auExpiry,    // below the authentication pane: a password that ends soon
    Label_workFolders, // the working pane: the folders open and where they are
    Label_workNext,    // the working pane: when the next question comes
    Label_workExpiry,  // the working pane: the password's end date
    Edit_name,
    MaskEdit_pas, // the characters typed, without the mask's placeholders
    Edit_date,
    Edit_expiry,  // read-only: the shown slot's password end date
    Label_status, // on the administration page: what the last registration stored
    Label_q1,
    Label_q2,
    Label_q3,
    Edit_q1,
    Edit_q2,
    Edit_q3,
};

// What the shell's rules need of the window. The real window (TForm1) implements it over its
// widgets; tests implement it over plain values. Texts are UTF-8.
class ShellUi {
public:
    virtual ~ShellUi() = default;

    virtual void setPaneVisible(Pane pane, bool visible) = 0;
    virtual void setPaneEnabled(Pane pane, bool enabled) = 0;
    // Shows and enables, or hides and disables, a pane.
    void setPaneShown(Pane pane, bool shown)
    {
        setPaneVisible(pane, shown);
        setPaneEnabled(pane, shown);
    }
    // The pane's own setting (a pane inside a hidden parent may be "visible" and still unseen).
    virtual bool paneVisible(Pane pane) const = 0;
    virtual bool paneEnabled(Pane pane) const = 0;

    virtual std::string text(Field field) const = 0;
    virtual void setText(Field field, const std::string& text) = 0;

    // Rights check boxes CheckBox_a .. CheckBox_e, by letter index 0 (A) to 4 (E).
    virtual bool rightChecked(int letter) const = 0;
    virtual void setRightChecked(int letter, bool checked) = 0;

    // Selected tab of TabControl1, -1 for none. Setting it fires no change event.
    virtual int tabIndex() const = 0;
    virtual void setTabIndex(int index) = 0;
    // The fields of the administration page that show and take a slot's values (name, password,
    // dates, rights, "Внести изменения"): usable only while a slot is shown.
    virtual void setSlotEnabled(bool enabled) = 0;
    virtual bool slotEnabled() const = 0;

    // Closes the window; closing runs the shutdown.
    virtual void closeWindow() = 0;

    // Brings the window forward and asks the window system for the person's attention: a question
    // is waiting for an answer, perhaps while the person works in another program.
    virtual void requestAttention() = 0;
    // Puts the keyboard focus into a field.
    virtual void focus(Field field) = 0;
    // Asks the administrator whether to leave the control questions drawn by a registration
    // unanswered. True leaves them; false, the default, stays to answer them.
    virtual bool confirmLeavingUnanswered() = 0;
    // Asks the administrator whether to drop the values typed for a slot and not yet applied:
    // `question` says what would be done, `dropButton` is the caption of the button that drops
    // them. True drops them; false, the default, stays with them.
    virtual bool confirmDroppingEdits(const std::string& question,
                                      const std::string& dropButton) = 0;
    // Shows the lines of the warnings log, oldest first, read-only; a view already open shows
    // them anew.
    virtual void showWarningsLog(const std::vector<std::string>& lines) = 0;
};

} // namespace varnel
