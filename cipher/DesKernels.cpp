// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that chooses the kernel of the build.
#include <array>

#include "cipher/DesKernel.h"

namespace cipher::kernel {

namespace {

#if CIPHER_X86_64_KERNEL
constinit const std::array<const DesKernel*, 2> kBuilt = {&kX86_64Kernel, &kPortableKernel};
#else
constinit const std::array<const DesKernel*, 1> kBuilt = {&kPortableKernel};
#endif

} // namespace

const DesKernel& activeKernel()
{
    return *kBuilt.front();
}

std::span<const DesKernel* const> kernels()
{
    return kBuilt;
}

} // namespace cipher::kernel
