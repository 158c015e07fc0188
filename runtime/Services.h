// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "runtime/Clock.h"
#include "runtime/Messages.h"
#include "runtime/Random.h"

namespace runtime {

// What a program's core takes from the platform, handed in at construction: the programs pass the
// real ones, the tests pass fakes.
struct Services {
    Clock& clock;       // the date and time
    Random& random;     // the program's own draws
    Messages& messages; // the modal message box and its questions
    // The secure source of a new key's text (runtime::secureDigitKey in the programs).
    std::function<std::string()> newKeyDigits;
};

} // namespace runtime
