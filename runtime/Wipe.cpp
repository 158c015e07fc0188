#include "runtime/Wipe.h"

#include <string.h>

namespace runtime {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0)
        ::explicit_bzero(data, size);
}

} // namespace runtime
