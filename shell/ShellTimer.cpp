// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include <string>

#include "Steps.h"

namespace varnel {

void Shell::Timer1Timer()
{
    withAWayOn(steps::kNextQuestion, [this] { timerExpired(); });
}

void Shell::timerExpired()
{
    switch (m_timer.phase()) {
    case QuestionTimer::Phase::Pause:
        askNextQuestion();
        break;
    case QuestionTimer::Phase::Answer:
        missedAnswer();
        break;
    case QuestionTimer::Phase::Idle:
        // The ticks before the first login change nothing.
        break;
    }
}

void Shell::askNextQuestion()
{
    m_timer.stop();
    m_ui.setPaneShown(Pane::LogButton, false);
    hideWorkingPane();
    m_ui.setPaneEnabled(Pane::Auth, true);
    askQuestion(true);
    showPasswordEnd(m_services.clock.now());
    m_ui.setText(Field::Edit_AuA, "");
    m_ui.setPaneVisible(Pane::Auth, true);
    // The user works in other programs meanwhile: the window comes forward to ask, with the
    // answer field ready for typing.
    m_ui.requestAttention();
    m_ui.focus(Field::Edit_AuA);
    // The timer is stopped, so the two minutes count from now.
    m_timer.setInterval(QuestionTimer::kAnswerPhase);
    m_timer.start();
    showTimeLeft();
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
    showTimeLeft();
    count_failure(FailureKind::MissedAnswer);
}

std::int64_t Shell::showTimeLeft()
{
    const bool awaited = m_ui.paneVisible(Pane::Auth) && m_ui.paneEnabled(Pane::Auth) &&
                         m_timer.running() && m_timer.phase() == QuestionTimer::Phase::Answer;
    const std::int64_t left = awaited ? m_timer.timeLeft() : -1;
    m_ui.setText(Field::Label_timeLeft, awaited ? timeLeftText(left) : std::string());
    return left;
}

std::string Shell::timeLeftText(std::int64_t milliseconds)
{
    // A second begun is a second left: the text shows 0:00 only when the time is up.
    const std::int64_t seconds = milliseconds <= 0 ? 0 : (milliseconds + 999) / 1000;
    const std::int64_t minutes = seconds / 60;
    const std::int64_t rest = seconds % 60;
    return "Осталось на ответ: " + std::to_string(minutes) + (rest < 10 ? ":0" : ":") +
           std::to_string(rest);
}

} // namespace varnel
