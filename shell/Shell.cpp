// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include <iterator>

#include "Steps.h"
#include "runtime/DateTime.h"
#include "runtime/RuntimeError.h"

namespace varnel {

// Resolves the shell's paths, through the locked folder while m_lock is held and under the root
// otherwise, and writes dated lines to the warnings log. The window and timer are kept as
// references, so they must outlive the shell.
Shell::Shell(ShellUi& ui, QuestionTimer& timer, ShellServices services)
    : m_ui(ui), m_timer(timer), m_services(std::move(services))
{
}

std::filesystem::path Shell::at(const std::filesystem::path& relative) const
{
    auto part = relative.begin();
    // While locked, "Sh/key" becomes the lock's entry "key"; "Sh" alone has no second part and
    // stays under the root.
    if (m_lock.locked() && part != relative.end() && *part == files::Sh &&
        std::next(part) != relative.end()) {
        std::filesystem::path inFolder;
        for (++part; part != relative.end(); ++part)
            inFolder /= *part;
        return m_lock.entry(inFolder);
    }
    return m_services.root / relative;
}

std::filesystem::path Shell::serviceFolder() const
{
    return m_lock.locked() ? m_lock.folder() : m_services.root / files::Sh;
}

void Shell::warn(std::string_view eventText)
{
    std::string line = runtime::dateTimeToStr(m_services.clock.now());
    line += eventText;
    runtime::inStep(files::Warn, steps::kWriteWarn, [&] { m_state.WarnLog.writeLine(line); });
}

} // namespace varnel
