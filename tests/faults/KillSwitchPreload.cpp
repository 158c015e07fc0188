// SPDX-License-Identifier: GPL-3.0-or-later
// The kill switch as a module that a built program is started with (LD_PRELOAD), so that a test
// kills the real program at its N-th file operation. Read from the environment at load:
//   KILL_SWITCH_AT      the operation to die before (1 = the first); 0 counts without killing
//   KILL_SWITCH_REPORT  a descriptor that gets one letter per counted operation
// Without KILL_SWITCH_AT the module counts nothing and only passes each call on.

#include <cstdlib>

#include "KillSwitch.h"

namespace {

[[gnu::constructor]] void startCounting()
{
    const char* at = std::getenv("KILL_SWITCH_AT");
    if (at == nullptr)
        return;
    kill_switch::State& s = kill_switch::state();
    s.killAt = std::strtol(at, nullptr, 10);
    if (const char* fd = std::getenv("KILL_SWITCH_REPORT"))
        s.reportFd = static_cast<int>(std::strtol(fd, nullptr, 10));
    s.counting = true;
}

} // namespace
