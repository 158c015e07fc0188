// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

namespace varnel {

void Shell::Timer1Timer()
{
    withAWayOn([this] { timerExpired(); });
}

void Shell::timerExpired()
{
    switch (m_timer.interval()) {
    case QuestionTimer::kPausePhase:
        askNextQuestion();
        break;
    case QuestionTimer::kAnswerPhase:
        missedAnswer();
        break;
    default:
        // Idle: the ticks before the first login change nothing.
        break;
    }
}

void Shell::askNextQuestion()
{
    m_timer.stop();
    m_ui.setPaneShown(Pane::LogButton, false);
    m_ui.setPaneEnabled(Pane::Auth, true);
    askQuestion(true);
    m_ui.setText(Field::Edit_AuA, "");
    m_ui.setPaneVisible(Pane::Auth, true);
    // The timer is stopped, so the two minutes count from now.
    m_timer.setInterval(QuestionTimer::kAnswerPhase);
    m_timer.start();
}

void Shell::missedAnswer()
{
    // Stays stopped until the next login starts a fresh answer phase.
    m_timer.stop();
    // A user who has left is counted without being called back: the panes stay as they are.
    if (!m_userAway) {
        m_ui.setPaneShown(Pane::Auth, false);
        m_ui.setPaneShown(Pane::Login, true);
    }
    count_failure(FailureKind::MissedAnswer);
}

} // namespace varnel
