// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/DurableFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/BinaryFile.h"
#include "runtime/RuntimeError.h"

namespace runtime {

// Renames, flushes and deletes files so that a change can outlast a crash. renameOver flushes only
// the target's folder, not the content, so `from` has to be flushed beforehand, for instance by
// syncFile.
void renameOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw ioErrorFromErrno(errno);
    syncFolder(to.parent_path());
}

void syncFile(const std::filesystem::path& path)
{
    BinaryFile file = BinaryFile::openRead(path);
    file.sync();
    file.close();
}

void syncFolder(const std::filesystem::path& folder) noexcept
{
    // A bare name such as "plain.txt" has an empty parent path, which open() would refuse; it
    // stands for the current folder.
    const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void removeQuietly(const std::filesystem::path& path) noexcept
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace runtime
