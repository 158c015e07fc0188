// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuestionTimer.h"

namespace varnel {

void QuestionTimer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_running)
        arm(m_interval);
}

void QuestionTimer::start()
{
    if (m_running)
        return;
    m_running = true;
    arm(m_interval);
}

void QuestionTimer::stop()
{
    m_running = false;
    disarm();
}

void QuestionTimer::expire()
{
    if (!m_running)
        return;
    arm(m_interval);
    if (m_handler)
        m_handler();
}

void ManualQuestionTimer::advance(std::int64_t ms)
{
    const std::int64_t end = m_now + ms;
    while (m_armed && m_deadline <= end) {
        m_now = m_deadline;
        m_armed = false;
        expire();
    }
    m_now = end;
}

void ManualQuestionTimer::arm(int ms)
{
    m_deadline = m_now + ms;
    m_armed = true;
}

void ManualQuestionTimer::disarm()
{
    m_armed = false;
}

} // namespace varnel
