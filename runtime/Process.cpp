// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Process.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace runtime {

void forbidCoreDumps() noexcept
{
    // Both: the limit alone can be raised again by the process's own code, and a core pattern
    // that pipes to a handler ignores a zero limit, but never a process that is not dumpable.
    const struct rlimit none {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &none);
    if constexpr (kForbidsAttaching)
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace runtime
