// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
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
    runtime::DateTime now = 0; // the moment of provisioning (date_j; date_k is kKeyLifeDays on)
};

// A folder that cannot be provisioned: an existing service folder, a bad password or question.
class ProvisionError : public runtime::RuntimeError {
public:
    using runtime::RuntimeError::RuntimeError;
};

// Creates the service folder DIR/Sh in its at-rest form, and the working folders DIR/A to DIR/E:
// the key file, and the journal (four empty user slots and the administrator "Admin"), the
// question file and an empty warnings log, each sealed under that key with its signature file.
// The folder is assembled beside DIR/Sh and renamed into place at the end, so a failure leaves no
// half-made service folder. Throws ProvisionError when DIR/Sh exists or an option is unusable,
// runtime::InOutError when a file cannot be written.
void provision(const std::filesystem::path& dir, const ProvisionOptions& options);

// A stock of control questions for a new folder.
std::vector<std::string> defaultQuestions();

// A word for a command line that a person copies into a POSIX shell: as it is when it holds only
// characters that no shell treats specially, else in single quotes.
std::string shellQuoted(const std::string& word);

} // namespace varnel
