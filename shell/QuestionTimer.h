// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace varnel {

// The question timer Timer1: a periodic timer whose interval tells the phase of the authentication
// cycle. Its countdown rules: setting the interval it already has, or starting a timer that runs,
// changes nothing; another interval while running, or starting a stopped timer, restarts the
// countdown; stopping discards it. Created running with 1000 ms.
//
// The rules live here; a backend only arms and disarms a one-shot countdown and calls expire().
class QuestionTimer {
public:
    static constexpr int kIdleInterval = 1000;
    static constexpr int kAnswerPhase = 120000;
    static constexpr int kPausePhase = 300000;

    virtual ~QuestionTimer() = default;

    // The phase of the authentication cycle: the interval tells it. Idle before the first
    // question and for any interval that is no phase.
    enum class Phase { Idle, Answer, Pause };

    int interval() const noexcept { return m_interval; }
    Phase phase() const noexcept
    {
        switch (m_interval) {
        case kAnswerPhase:
            return Phase::Answer;
        case kPausePhase:
            return Phase::Pause;
        default:
            return Phase::Idle;
        }
    }
    bool running() const noexcept { return m_running; }

    // Milliseconds until the running countdown runs out (0 when it is due), -1 when the timer is
    // stopped.
    std::int64_t timeLeft() const;

    void setInterval(int ms);
    void start();
    void stop();

    // The handler run at each expiry (Timer1Timer).
    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }

protected:
    // Called by the backend when the armed countdown has run out. Re-arms for the next period
    // before running the handler, as a periodic timer does; the handler may stop or change it.
    void expire();
    // Arms a countdown of `ms` from now, replacing any armed one.
    virtual void arm(int ms) = 0;
    virtual void disarm() = 0;
    // Milliseconds until the armed countdown runs out, by the backend's own clock.
    virtual std::int64_t armedTimeLeft() const = 0;

private:
    int m_interval = kIdleInterval;
    bool m_running = true;
    std::function<void()> m_handler;
};

} // namespace varnel
