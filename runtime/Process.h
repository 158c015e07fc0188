// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace runtime {

// False only in a build under AddressSanitizer: its leak check attaches to the ending process as
// a tracer, which a process that may not be dumped refuses, so there the core limit alone keeps
// the memory out of a core file.
inline constexpr bool kForbidsAttaching =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

// Keeps the process's memory to itself: no core dump is ever written of it (it holds keys and
// passwords), whatever the limits it was started with, and other processes of the same user may
// not attach to it or read it through /proc. Call first thing in main(). Results are ignored.
void forbidCoreDumps() noexcept;

} // namespace runtime
