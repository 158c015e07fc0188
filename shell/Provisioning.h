// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/DateTime.h"
#include "runtime/RuntimeError.h"
#include "shell/Rules.h"

namespace varnel {

// What a new service folder starts with.
struct ProvisionOptions {
    std::string adminPassword;          // kPasswordMinChars to kPasswordMaxChars characters
    std::vector<std::string> questions; // the control questions, numbers 1 to N-1 of the file
    std::string keyDigits;              // the administrator key (runtime::isDigitKey)
    // The moment of provisioning (date_j; date_k is kKeyLifeDays on). Without it the shell's own
    // clock is read, in the new service folder itself, so the dates agree with what it will read.
    std::optional<runtime::DateTime> now;
};

// A folder that cannot be provisioned: an existing service folder, a name of the folders taken by
// something else, a bad password or question, a step that failed. The message says why in Russian
// sentences and names the file.
class ProvisionError : public runtime::RuntimeError {
public:
    using runtime::RuntimeError::RuntimeError;
};

// Throws ProvisionError when DIR cannot be provisioned as it stands: DIR is not a folder, DIR/Sh
// exists (whatever it is), or DIR/A to DIR/E is something else than a folder. DIR need not exist.
// Reads only; provision() runs it first, and a command may run it before it asks anything.
void checkProvisionable(const std::filesystem::path& dir);

// Creates the service folder DIR/Sh in its at-rest form, and the working folders DIR/A to DIR/E
// that are missing (and DIR with its missing parents): the key file, and the journal (four empty
// user slots and the administrator "Admin"), the question file and an empty warnings log, each
// sealed under that key with its signature file. The service folder is assembled beside DIR/Sh
// and renamed into place last, once the working folders stand, so a provisioning that fails
// leaves no service folder; the folders it made are removed again (those that are still empty).
// Throws ProvisionError, naming the cause, when DIR cannot be provisioned, an option is unusable
// or a step fails. Returns the moment of provisioning.
runtime::DateTime provision(const std::filesystem::path& dir, const ProvisionOptions& options);

// A stock of control questions for a new folder.
std::vector<std::string> defaultQuestions();

} // namespace varnel
