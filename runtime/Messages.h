// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "RuntimeError.h"

namespace runtime {

// What a program tells a person: a simple modal box with one OK button, captioned with the
// application's title. The windows install one that shows QMessageBox; tests install one that
// records the texts (and can run pending events while a box is "open").
class Messages {
public:
    virtual ~Messages() = default;
    virtual void showMessage(const std::string& text) = 0;
    // The error box of an event handler that ended with an error.
    virtual void showError(const std::string& text) = 0;
};

// Runs an event handler; an exception that ends it is shown in the error box (a full stop appended
// when the message has none), with the line that names the failed step below a run-time error's
// text. Nothing escapes to the event loop.
template <class Handler>
void guarded(Messages& messages, Handler&& handler) noexcept
{
    try {
        try {
            handler();
        } catch (const RuntimeError& e) {
            messages.showError(errorBoxText(e));
        } catch (const std::exception& e) {
            messages.showError(errorBoxText(e.what()));
        } catch (...) {
            messages.showError(kUnknownErrorText);
        }
    } catch (...) {
        // A failing message box must not take the program down either.
    }
}

} // namespace runtime
