// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Version.h"

namespace runtime {

std::string_view suiteVersion() noexcept
{
    return SUITE_VERSION;
}

} // namespace runtime
