// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuestionTimer.h"

#include <algorithm>

namespace varnel {

// Runs a repeating timer over arm() and disarm(), beginning a full interval at each start, expiry
// or change of interval while running.
std::int64_t QuestionTimer::timeLeft() const
{
    if (!m_running)
        return -1;
    return std::max<std::int64_t>(0, armedTimeLeft());
}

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
    // Rearmed before the handler runs, so a stop() or setInterval() made there has the last word.
    arm(m_interval);
    if (m_handler)
        m_handler();
}

} // namespace varnel
