// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include "SealedFolder.h"
#include "Steps.h"

namespace varnel {

void Shell::Button_warnLogClick()
{
    // The log is the administrator's to read: the page that has the button is open after the
    // administrator's login alone.
    if (!m_ui.paneVisible(Pane::Admin) || !m_ui.paneEnabled(Pane::Admin))
        return;
    // The run's own log, as its file holds it this moment: every line is flushed as it is written,
    // and nothing is unsealed or written for the view.
    std::vector<std::string> lines = runtime::inStep(
        files::Warn, steps::kReadWarn, [&] { return liveWarningsLog(at(files::Warn)); });
    m_ui.showWarningsLog(lines);
}

} // namespace varnel
