// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/QtQuestionTimer.h"

#include <chrono>

namespace varnel {

namespace {

std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QtQuestionTimer::QtQuestionTimer() : m_clock(steadyMilliseconds)
{
    m_countdown.setSingleShot(true);
    // A coarse timer may fire 5 % late, six seconds of a two-minute answer phase.
    m_countdown.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_countdown, &QTimer::timeout, &m_countdown, [this] { timeout(); });
    arm(interval());
}

void QtQuestionTimer::arm(int ms)
{
    m_deadline = m_clock() + ms;
    m_countdown.start(ms);
}

void QtQuestionTimer::disarm()
{
    m_countdown.stop();
}

std::int64_t QtQuestionTimer::armedTimeLeft() const
{
    if (!m_countdown.isActive())
        return 0;
    return m_deadline - m_clock();
}

} // namespace varnel
