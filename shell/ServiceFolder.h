// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ServiceFiles.h"

namespace runtime {
class FileReplacement;
}

namespace varnel {

// The service folder's rules that every entry point follows alike: start-up and shutdown, the
// shell's saves, and the administrator's commands on a folder at rest (SealedFolder). Paths are
// those of the folder as the caller holds it (ServiceFiles.h gives the names).

// A stored signature: the 8 bytes of a regular file of exactly that size. Anything else under the
// name (nothing, a link, a FIFO, a folder, a file that cannot be read or of another size) is a
// signature that matches nothing: never a reason to skip a check, and never waited on.
std::optional<std::string> storedSignature(const std::filesystem::path& path);

// Whether `fresh`, the signature of a service file as it stands, is the one stored beside it or
// the pending one: the pending signature is that of a change that a run or a command killed half
// way had put in place already (putInPlaceSigned).
bool signatureStands(const std::filesystem::path& folder, const ServiceFile& file,
                     std::string_view fresh);

// The one order in which a signed service file changes, so that whenever the work dies one of
// the two signatures in the folder, the stored or the pending one, is that of the file there:
// the new file's signature first stands as the pending one (durably), then the new file, whole
// in `work`, replaces the old one, and then the pending signature replaces the stored one.
// `target` of `work` is the file's plain form in a run, its sealed form at rest.
void putInPlaceSigned(const std::filesystem::path& folder, const ServiceFile& file,
                      runtime::FileReplacement& work, std::string_view signature);

// The line that says a working folder has no service folder, and how to prepare it, in the same
// words for the shell and varnel-init's commands; `folder` as the person knows it.
std::string notPreparedText(const std::string& folder);

} // namespace varnel
