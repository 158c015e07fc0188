#include "Shell.h"

#include "runtime/DateTime.h"

namespace varnel {

Shell::Shell(ShellUi& ui, QuestionTimer& timer, ShellServices services)
    : m_ui(ui), m_timer(timer), m_services(std::move(services))
{
}

void Shell::warn(std::string_view eventText)
{
    std::string line = runtime::dateTimeToStr(m_services.clock.now());
    line += eventText;
    m_state.WarnLog.writeLine(line);
}

void Shell::saveJournal()
{
    m_state.XMLDocument1.save(at(m_state.JournalPath));
}

} // namespace varnel
