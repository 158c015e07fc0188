// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The null-ended vector of pointers into `strings` that execv and posix_spawn take, for the
// arguments as for the environment; it points into `strings`, which must outlive it.
inline std::vector<char*> argvOf(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace testing_support
