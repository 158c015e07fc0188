// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "runtime/Options.h"

namespace tessik {

// tessik's options, one row each: the parser reads them and `tessik --help` prints them.
const runtime::OptionTable& commandLineOptions();

// tessik's command line, run before any window is made, so that it works without a display:
//   tessik encode [--key KEY | --key-file FILE] [--force] INPUT OUTPUT
//   tessik decode [--key KEY | --key-file FILE] [--force] INPUT OUTPUT
//   tessik keygen
//   tessik --help | --version
// Returns the exit status (0 done, 1 a failure, a refusal or a question not answered by --force,
// 2 a usage error), or nothing when the arguments are the window's. Installs the signal cleanup
// of work files in either case.
std::optional<int> runCommandLine(int argc, char** argv);

// The usage error of a window given more than one file: said on stderr as the command line's
// usage errors are; returns their exit status, 2.
int windowArgumentsError();

} // namespace tessik
