// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace runtime {

// The suite's version, the one the build is configured with (the project's version in CMake),
// printed by every program's --version.
std::string_view suiteVersion() noexcept;

} // namespace runtime
