// SPDX-License-Identifier: GPL-3.0-or-later
// The question timer's phase: what its interval stands for, whether or not it runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "ManualQuestionTimer.h"
#include "shell/QuestionTimer.h"

namespace {

using varnel::QuestionTimer;
using Phase = varnel::QuestionTimer::Phase;

TEST(QuestionTimerPhase, FollowsTheIntervalWhetherOrNotTheTimerRuns)
{
    // The phase and the running state are expected separately, because a stopped timer still has a
    // phase.
    struct Case {
        const char* name;
        std::function<void(QuestionTimer&)> act;
        Phase phase;
        bool running;
    };
    // The phase follows from the interval alone. Stopping leaves the interval in place, and
    // setting an interval does not start a stopped timer again. Only the exact phase lengths
    // count: one less than the answer phase or one more than the pause is Idle, not the nearest
    // phase.
    const Case cases[] = {
        {"as created", [](QuestionTimer&) {}, Phase::Idle, true},
        {"answer phase", [](QuestionTimer& t) { t.setInterval(QuestionTimer::kAnswerPhase); },
         Phase::Answer, true},
        {"pause phase", [](QuestionTimer& t) { t.setInterval(QuestionTimer::kPausePhase); },
         Phase::Pause, true},
        {"answer phase, stopped",
         [](QuestionTimer& t) {
             t.setInterval(QuestionTimer::kAnswerPhase);
             t.stop();
         },
         Phase::Answer, false},
        {"stopped, then the pause set",
         [](QuestionTimer& t) {
             t.stop();
             t.setInterval(QuestionTimer::kPausePhase);
         },
         Phase::Pause, false},
        {"back to the idle interval",
         [](QuestionTimer& t) {
             t.setInterval(QuestionTimer::kPausePhase);
             t.setInterval(QuestionTimer::kIdleInterval);
         },
         Phase::Idle, true},
        {"an interval that is no phase, near the answer phase",
         [](QuestionTimer& t) { t.setInterval(QuestionTimer::kAnswerPhase - 1); }, Phase::Idle,
         true},
        {"an interval that is no phase, near the pause",
         [](QuestionTimer& t) { t.setInterval(QuestionTimer::kPausePhase + 1); }, Phase::Idle,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new timer for each row, so the first row sees the state after creation and no row
        // inherits an interval or a stop.
        testing_support::ManualQuestionTimer timer;
        c.act(timer);
        EXPECT_EQ(timer.phase(), c.phase);
        EXPECT_EQ(timer.running(), c.running);
    }
}

TEST(QuestionTimerPhase, StaysThroughItsExpiries)
{
    // A periodic timer goes on in its phase after each expiry until the handler changes it.
    testing_support::ManualQuestionTimer timer;
    int expiries = 0;
    // Only counts and leaves the interval alone, so a change of phase could come from the timer
    // itself and nothing else.
    timer.setHandler([&] { ++expiries; });
    timer.setInterval(QuestionTimer::kAnswerPhase);
    // Twice the interval ends exactly on the second expiry, which must be included for the count
    // to be 2. The cast comes before the multiplication, so the product is computed in 64 bits.
    timer.advance(2 * static_cast<std::int64_t>(QuestionTimer::kAnswerPhase));
    EXPECT_EQ(expiries, 2);
    EXPECT_EQ(timer.phase(), Phase::Answer);
    EXPECT_TRUE(timer.running());
}

} // namespace
