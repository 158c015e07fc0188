// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Clock.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/FolderLock.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScratchFile.h"

namespace runtime {

FileClock::~FileClock()
{
    if (m_held >= 0)
        ::close(m_held);
}

DateTime FileClock::now()
{
    if (m_held < 0) {
        const std::filesystem::path folder = m_folder.empty() ? "." : m_folder;
        m_held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_held < 0)
            throw invalidDateEncode();
    }
    // Only the modification time of a new file is wanted.
    struct stat info {};
    try {
        const ScratchFile stamp(heldFolderPath(m_held));
        if (::stat(stamp.path().c_str(), &info) != 0)
            throw invalidDateEncode();
    } catch (const InOutError&) {
        throw invalidDateEncode();
    }

    std::tm local{};
    const std::time_t seconds = info.st_mtim.tv_sec;
    if (::localtime_r(&seconds, &local) == nullptr)
        throw invalidDateEncode();
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        throw invalidDateEncode();

    DateTimeParts parts;
    parts.year = year;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    // File times are kept to two seconds; a leap second reads as the last even second.
    parts.second = (local.tm_sec > 59 ? 59 : local.tm_sec) & ~1;
    return encodeDateTime(parts);
}

} // namespace runtime
