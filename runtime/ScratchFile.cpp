// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/ScratchFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "runtime/DurableFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"

namespace runtime {

namespace fs = std::filesystem;

// A scratch file is a work file that is never committed: it lives under a work file's name, with
// its mark and its lock, so the sweep treats it as any other. FileReplacement makes it at a name of
// that form whose number is drawn, with the mark from the first moment (the mode of the open), and
// then names it after its inode like every work file; should that rename fail, the drawn name,
// which is of the same form, does the work.
ScratchFile::ScratchFile(const fs::path& folder)
{
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    const int dir = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw ioErrorFromErrno(errno);
    const OnExit closeFolder([dir] { ::close(dir); });
    std::string entry;
    m_fd = FileReplacement::makeScratch(dir, entry);
    m_path = where / entry;
}

ScratchFile::~ScratchFile()
{
    removeQuietly(m_path);
    ::close(m_fd);
}

} // namespace runtime
