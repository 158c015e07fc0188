#include "Shell.h"

namespace varnel {

void Shell::Timer1Timer()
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
    // The login pane is left as it is: after Button_log the question shows over it.
    m_ui.setPaneVisible(Pane::Auth, true);
    // The timer is stopped, so the two minutes count from now.
    m_timer.setInterval(QuestionTimer::kAnswerPhase);
    m_timer.start();
}

void Shell::missedAnswer()
{
    // Stays stopped until the next login starts a fresh answer phase.
    m_timer.stop();
    m_ui.setPaneShown(Pane::Auth, false);
    m_ui.setPaneShown(Pane::Login, true);
    count_failure(FailureKind::MissedAnswer);
}

} // namespace varnel
