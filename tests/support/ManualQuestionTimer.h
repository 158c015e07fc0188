// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "shell/QuestionTimer.h"

namespace testing_support {

// A question timer on a manual clock: time moves only through advance().
class ManualQuestionTimer final : public varnel::QuestionTimer {
public:
    ManualQuestionTimer() { arm(kIdleInterval); }

    // Moves the clock on by `ms`, running every expiry that falls due on the way, in order.
    void advance(std::int64_t ms)
    {
        const std::int64_t end = m_now + ms;
        while (m_armed && m_deadline <= end) {
            m_now = m_deadline;
            m_armed = false;
            expire();
        }
        m_now = end;
    }
    // Milliseconds until the next expiry, or -1 when nothing is armed.
    std::int64_t remaining() const noexcept { return m_armed ? m_deadline - m_now : -1; }
    std::int64_t now() const noexcept { return m_now; }

protected:
    void arm(int ms) override
    {
        m_deadline = m_now + ms;
        m_armed = true;
    }
    void disarm() override { m_armed = false; }
    std::int64_t armedTimeLeft() const override { return m_armed ? m_deadline - m_now : 0; }

private:
    std::int64_t m_now = 0;
    std::int64_t m_deadline = 0;
    bool m_armed = false;
};

} // namespace testing_support
