// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace runtime {

// An empty file of this run's own in a folder, for as long as its scope lasts: a file that a
// procedure writes by name and whose content is never kept (the sealed form of a text made only for
// its signature), or whose time stamps alone are wanted (the file-system clock). It is never put
// in place of anything.
//
// Made exclusively (O_CREAT | O_EXCL | O_NOFOLLOW: no file or link of its name is ever opened),
// mode 0600, and held locked while it lives. It is a work file to the one sweep of the run time
// (FileReplacement::removeLeftovers, untagged): it has a work file's name and mark, so a sweep
// takes what a killed run left and never a living run's scratch file. The destructor removes it.
class ScratchFile {
public:
    // Makes the file in `folder`. A failure throws InOutError.
    explicit ScratchFile(const std::filesystem::path& folder);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

} // namespace runtime
