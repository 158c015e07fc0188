// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include "Steps.h"
#include "runtime/DateTime.h"
#include "runtime/RuntimeError.h"

namespace varnel {

Shell::Shell(ShellUi& ui, QuestionTimer& timer, ShellServices services)
    : m_ui(ui), m_timer(timer), m_services(std::move(services))
{
}

// Adds no separator between the clock text and the event text, so the event text must bring its
// own. Write errors name the warnings log and its step.
void Shell::warn(std::string_view eventText)
{
    std::string line = runtime::dateTimeToStr(m_services.clock.now());
    line += eventText;
    runtime::inStep(files::Warn, steps::kWriteWarn, [&] { m_state.WarnLog.writeLine(line); });
}

} // namespace varnel
