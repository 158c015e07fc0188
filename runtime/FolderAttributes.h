// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace runtime {

// Folder visibility by the desktop's ".hidden" convention: a folder counts as hidden when its name
// stands as a line in the ".hidden" file of its parent folder. The list is the person's: a change
// adds or removes the folder's own line and keeps every other line byte for byte, however long the
// list is.
//
// A change gives back nothing when it was made, when there was nothing to change, or when the
// folder does not exist; else a sentence that names the list and says why it was left as it was
// (a list that cannot be read, a list that could not be written). Callers that need no answer
// ignore it. Whatever stands at ".hidden" and is not a regular file (a link, a FIFO, a device) is
// never read or written through: it is replaced by the program's own list of the folder names.
std::optional<std::string> setFolderHidden(const std::filesystem::path& folder);
// Sets the folder "normal": removes its line from the parent's ".hidden".
std::optional<std::string> setFolderNormal(const std::filesystem::path& folder);
bool isFolderHidden(const std::filesystem::path& folder);

} // namespace runtime
