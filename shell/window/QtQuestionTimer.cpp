// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/QtQuestionTimer.h"

namespace varnel {

QtQuestionTimer::QtQuestionTimer()
{
    m_countdown.setSingleShot(true);
    // A coarse timer may fire 5 % late, six seconds of a two-minute answer phase.
    m_countdown.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_countdown, &QTimer::timeout, &m_countdown, [this] { timeout(); });
    arm(interval());
}

void QtQuestionTimer::arm(int ms)
{
    m_countdown.start(ms);
}

void QtQuestionTimer::disarm()
{
    m_countdown.stop();
}

} // namespace varnel
