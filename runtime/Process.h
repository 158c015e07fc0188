// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace runtime {

// Keeps the process's memory to itself: no core dump is ever written of it (it holds keys and
// passwords), whatever the limits it was started with, and other processes of the same user may
// not attach to it or read it through /proc. Call first thing in main(). Results are ignored.
void forbidCoreDumps() noexcept;

} // namespace runtime
