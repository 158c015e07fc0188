// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

#include <QTimer>

#include "shell/QuestionTimer.h"

namespace varnel {

// The question timer over a single-shot QTimer: each countdown is armed anew, since QTimer's own
// setInterval and start always restart and the shell's rules say when a countdown restarts.
// Created running with the idle interval.
class QtQuestionTimer final : public QuestionTimer {
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<std::int64_t()>;

    QtQuestionTimer();

    // What a countdown running out does; the QTimer calls it, tests may call it instead of waiting.
    void timeout() { expire(); }

    // The countdown as armed now (active, remaining time, interval).
    const QTimer& countdown() const noexcept { return m_countdown; }

    // The clock the time left is read on; the machine's steady clock unless a test gives its own.
    // Countdowns armed from then on are measured on it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

protected:
    void arm(int ms) override;
    void disarm() override;
    std::int64_t armedTimeLeft() const override;

private:
    QTimer m_countdown;
    Clock m_clock;
    std::int64_t m_deadline = 0;
};

} // namespace varnel
