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

// How a question box looks: a plain question, or a warning of something that cannot be undone.
enum class QuestionLook { Question, Warning };

// Asks a question with two answers in the program's own words and gives the focus back after it.
// `safe` is the default and stands first: Enter, Escape and the box's close all give it. The text
// is never read as markup (it may carry file names and typed logins), and `name`, when given, is
// the box's object name. True when the person chose `other`.
bool askTwoWay(QWidget* parent, QuestionLook look, const std::string& question,
               const std::string& safe, const std::string& other, const char* name = nullptr);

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
