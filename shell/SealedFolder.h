// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/Clock.h"
#include "runtime/FolderLock.h"
#include "runtime/RuntimeError.h"

namespace varnel {

// A command on a service folder that cannot be carried out; the message says why in a sentence
// of its own.
class FolderToolError : public runtime::RuntimeError {
public:
    using runtime::RuntimeError::RuntimeError;
};

// Something wrong with one file of the service folder: its path relative to the working folder
// ("Sh/JournalsZ") and what is wrong, in a sentence.
struct FolderFinding {
    std::string file;
    std::string what;
};

// The service folder of a working folder at rest, as the administrator's commands read and change
// it: under the shell's run lock, so no shell works on it meanwhile, and without a plain file ever
// written: every sealed file is unsealed in memory, and what is written is sealed before it goes
// to the disk. Plain texts held in memory are wiped when they are done with.
class SealedFolder {
public:
    // Takes the run lock on `dir`'s service folder as the shell's start-up does. Throws
    // FolderToolError when `dir` has no service folder or a running shell holds it.
    explicit SealedFolder(std::filesystem::path dir);
    ~SealedFolder();
    SealedFolder(const SealedFolder&) = delete;
    SealedFolder& operator=(const SealedFolder&) = delete;

    // Every file of the folder at rest is there and a regular file; the key file holds a key;
    // each sealed file unseals under it to the text its signature was made of; the journal, as
    // start-up rebuilds it, matches its stored signature and loads. Empty when all is well.
    std::vector<FolderFinding> verify();

    // Gives the administrator `password` (already checked for its length) and appends a line
    // saying so to the warnings log, which `clock` dates; the journal and the log are sealed
    // again with new signatures, as the shell's shutdown seals them. A journal that does not match
    // its stored signature gets the line the shell's start-up writes for it first, so the reset
    // never hides a change; it is also reported in the result. Throws FolderToolError, having
    // changed nothing, when the journal or the log cannot be unsealed.
    std::vector<FolderFinding> resetAdminPassword(const std::string& password,
                                                  runtime::Clock& clock);

private:
    std::filesystem::path at(const std::filesystem::path& relative) const
    {
        return m_dir / relative;
    }
    // The key of the key file; throws FolderToolError when there is none.
    std::int64_t key();
    // Throws FolderToolError when the folder is in the working form that a run without its
    // shutdown left: the sealed file is gone and the plain one stands in its place.
    void requireAtRest(int index) const;

    std::filesystem::path m_dir;
    runtime::FolderLock m_lock;
};

// The warnings log's lines as they stand now, for reading only. While the folder is in its working
// form (a shell runs on it, or a run ended without its shutdown) they are the plain log that the
// run appends to; at rest, the sealed log unsealed in memory, as the shell's next start-up will
// read it. No lock is taken, so a running shell goes on and one that starts meanwhile is not
// refused, and nothing is written. Throws FolderToolError when `dir` has no service folder or the
// log cannot be read at all; `findings` gets what is doubtful about it (a signature that does not
// match: the key was changed or the file was damaged).
std::vector<std::string> currentWarningsLog(const std::filesystem::path& dir,
                                            std::vector<FolderFinding>& findings);

// The lines of the plain warnings log at `logFile` (the service folder's "Warn.txt"), which a run
// appends to: read without following a link, without waiting on a FIFO and without a lock.
// Throws FolderToolError when it is not there or cannot be read.
std::vector<std::string> liveWarningsLog(const std::filesystem::path& logFile);

} // namespace varnel
