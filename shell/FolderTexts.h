// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace varnel {

// What the shell and varnel-init's commands say, in the same words, about a working folder they
// will not work on.

// A symbolic link where the service folder `sh` stands: a run works on the folder that it locks,
// and a link would let that be another folder than the one the link shows the next time.
std::string symlinkedServiceFolderText(const std::filesystem::path& sh);

} // namespace varnel
