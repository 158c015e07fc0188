// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Wipe.h"

// explicit_bzero is a POSIX function declared in <string.h>, not in <cstring>.
#include <string.h> // NOLINT(modernize-deprecated-headers)

namespace runtime {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0)
        ::explicit_bzero(data, size);
}

} // namespace runtime
