// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace runtime {

// Folder visibility by the desktop's ".hidden" convention: a folder counts as hidden when its name
// stands as a line in the ".hidden" file of its parent folder. Results are ignored: a missing
// folder or an unwritable parent changes nothing and reports nothing.
void setFolderHidden(const std::filesystem::path& folder);
// Sets the folder "normal": removes its line from the parent's ".hidden".
void setFolderNormal(const std::filesystem::path& folder);
bool isFolderHidden(const std::filesystem::path& folder);

} // namespace runtime
