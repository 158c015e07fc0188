// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/window/SecretAngle.h"

namespace varnel {

// What the shell's settings give a run, read before anything else.
struct ShellSettings {
    // The entry Folder, when the file has one (see StartFolder).
    std::optional<std::string> folder;
    long double secretAngle = kDeliveredSecretAngle;
    // Empty when the run may start. Else the text of the error box that ends it: the file could
    // not be read, or its SecretAngle is no angle (under another angle than the one meant, every
    // right answer to the secret function would count as a failure).
    std::string problem;
};

// The settings of the file `file`: the delivered values where the file or an entry is missing.
ShellSettings readShellSettings(const std::filesystem::path& file);

// The box's text for a SecretAngle in `settingsFile` that is no usable angle. It names the file
// and the entry, never the text found there: that is near the secret angle.
std::string malformedSecretAngleText(const std::filesystem::path& settingsFile);

} // namespace varnel
