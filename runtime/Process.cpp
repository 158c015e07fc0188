// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Process.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define SUITE_UNDER_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUITE_UNDER_ADDRESS_SANITIZER
#endif
#endif

namespace runtime {

void forbidCoreDumps() noexcept
{
    // Both: the limit alone can be raised again by the process's own code, and a core pattern
    // that pipes to a handler ignores a zero limit, but never a process that is not dumpable.
    const struct rlimit none {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &none);
#if !defined(SUITE_UNDER_ADDRESS_SANITIZER)
    // Not under AddressSanitizer: its leak check at the end attaches to the process as a tracer,
    // which a process that may not be dumped refuses.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace runtime
