// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>

#include "shell/QuestionTimer.h"

namespace varnel {

// The question timer over a single-shot QTimer: each countdown is armed anew, since QTimer's own
// setInterval and start always restart and the shell's rules say when a countdown restarts.
// Created running with the idle interval.
class QtQuestionTimer final : public QuestionTimer {
public:
    QtQuestionTimer();

    // What a countdown running out does; the QTimer calls it, tests may call it instead of waiting.
    void timeout() { expire(); }

    // The countdown as armed now (active, remaining time, interval).
    const QTimer& countdown() const noexcept { return m_countdown; }

protected:
    void arm(int ms) override;
    void disarm() override;

private:
    QTimer m_countdown;
};

} // namespace varnel
