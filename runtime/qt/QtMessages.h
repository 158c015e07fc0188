// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "runtime/Messages.h"

class QDialog;
class QWidget;

namespace runtime {

// Runs a modal box or dialog (exec) and, once it has closed, gives the keyboard focus back to the
// window that had it when the box opened, or else to the window of the box's parent. A window
// manager would do that; without one the focus stays on the root window, and a person at the
// keyboard could not go on until they clicked. Returns what exec returned.
int execGivingFocusBack(QDialog& box);

// Message and error boxes as QMessageBox with one OK button, captioned with the application's name.
// An error box shows the Russian meaning of a run-time text below its first line.
// Each box runs its own event loop (exec), so timers keep firing while it is open.
class QtMessages final : public Messages {
public:
    explicit QtMessages(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;

private:
    QWidget* m_parent;
};

} // namespace runtime
