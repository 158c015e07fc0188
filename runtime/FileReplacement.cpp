// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FileReplacement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/BinaryFile.h"
#include "runtime/DurableFile.h"
#include "runtime/RuntimeError.h"

namespace runtime {

namespace fs = std::filesystem;

namespace {

// Work files: this stem and the six characters of mkstemp.
constexpr std::string_view kStem = ".~replacing-";
constexpr std::size_t kUnique = 6;
// A work file that nobody holds locked is taken for dead in a shared folder once it has not
// changed for this long.
constexpr std::time_t kDeadAfterSeconds = 60;

bool uniqueChars(std::string_view text) noexcept
{
    return text.size() == kUnique && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

// True when `name` is `stem` and six unique characters.
bool stemAndUnique(std::string_view name, std::string_view stem) noexcept
{
    return name.size() == stem.size() + kUnique && name.starts_with(stem) &&
           uniqueChars(name.substr(stem.size()));
}

// True when `name` is some text, `infix` and six unique characters; `before` gets the text.
bool infixAndUnique(std::string_view name, std::string_view infix,
                    std::string_view& before) noexcept
{
    const std::size_t tail = infix.size() + kUnique;
    if (name.size() < tail || name.substr(name.size() - tail, infix.size()) != infix ||
        !uniqueChars(name.substr(name.size() - kUnique)))
        return false;
    before = name.substr(0, name.size() - tail);
    return true;
}

// The names that earlier versions gave their work files, recognised so that a folder left by one
// of them is cleared up too.
namespace earlier {

// The encryptor's: hidden, ".tessik-" and six characters (at first after the target's name),
// locked while in use.
bool encryptorWork(std::string_view name) noexcept
{
    std::string_view before;
    return !name.empty() && name.front() == '.' && infixAndUnique(name, ".tessik-", before);
}

// The trim's copy of one of those: its name, ".trim-" and six characters. It went with its work.
bool encryptorTrim(std::string_view name, std::string_view& work) noexcept
{
    return infixAndUnique(name, ".trim-", work) && encryptorWork(work);
}

// The desktop's list of hidden folders, half-written: its only writer owned the folder.
bool hiddenList(std::string_view name) noexcept
{
    return stemAndUnique(name, ".hidden.");
}

// The shell's, in its service folder, whose lock it held: a replacement "<name>.new", the trim
// copies of its plain files, the rebuilt journal, the signature check's scratch copy and the
// clock's scratch file.
bool shellWork(std::string_view name) noexcept
{
    for (const std::string_view file : {"JournalsZ", "JournalsS", "Journals.xml", "QuestZ",
                                        "QuestS", "Quest.txt", "WarnZ", "warnS", "Warn.txt", "key"})
        if (name.size() == file.size() + 4 && name.starts_with(file) && name.ends_with(".new"))
            return true;
    for (const std::string_view stem : {"Journals.xml.trim-", "Quest.txt.trim-", "Warn.txt.trim-",
                                        "Journals.xml.rebuild-", "JournalsZ.check-", "time."})
        if (stemAndUnique(name, stem))
            return true;
    return false;
}

} // namespace earlier

bool isRegularFile(const fs::path& path) noexcept
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// True when no living run works on the file: nobody holds its lock and, unless `anyAge`, it has
// not changed for a while.
bool dead(const fs::path& path, bool anyAge) noexcept
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool candidate = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                           (anyAge || info.st_mtime + kDeadAfterSeconds < std::time(nullptr));
    const bool unheld = candidate && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
}

} // namespace

FileReplacement::FileReplacement(fs::path target) : FileReplacement(std::move(target), Options{}) {}

FileReplacement::FileReplacement(fs::path target, Options options)
    : m_target(std::move(target)), m_mode(options.newMode)
{
    std::string pattern = (m_target.parent_path() / kStem).string();
    pattern.append(kUnique, 'X');
    // mkstemp: O_CREAT | O_EXCL, so neither a file nor a link of that name is ever opened.
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0)
        throw ioErrorFromErrno(errno);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    m_path = pattern;
    if (options.lock)
        ::flock(m_fd, LOCK_EX);
    struct stat info {};
    if (options.keepMode && ::stat(m_target.c_str(), &info) == 0)
        m_mode = info.st_mode & 07777;
}

FileReplacement::~FileReplacement()
{
    if (!m_path.empty())
        removeQuietly(m_path);
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileReplacement::commit()
{
    if (::chmod(m_path.c_str(), m_mode) != 0)
        throw ioErrorFromErrno(errno);
    syncFile(m_path);
    renameOver(m_path, m_target);
    m_path.clear();
}

void FileReplacement::removeLeftovers(const fs::path& folder, Sharing sharing) noexcept
{
    const bool owned = sharing == Sharing::Owned;
    std::error_code ec;
    std::vector<fs::path> locked, unlocked, earlierTrims;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::string_view work;
        // The encryptor's earlier work files were locked too; they go by the shared rule.
        if (stemAndUnique(name, kStem) || earlier::encryptorWork(name))
            locked.push_back(it->path());
        else if (earlier::encryptorTrim(name, work))
            earlierTrims.push_back(it->path());
        else if (owned && (earlier::hiddenList(name) || earlier::shellWork(name)))
            unlocked.push_back(it->path());
    }
    for (const fs::path& path : locked) {
        const bool anyAge = owned && stemAndUnique(path.filename().string(), kStem);
        if (dead(path, anyAge))
            removeQuietly(path);
    }
    for (const fs::path& path : unlocked)
        if (isRegularFile(path))
            removeQuietly(path);
    // An earlier trim copy went with its work file.
    for (const fs::path& path : earlierTrims) {
        std::string_view work;
        const std::string name = path.filename().string();
        earlier::encryptorTrim(name, work);
        if (!fs::exists(fs::symlink_status(path.parent_path() / std::string(work), ec)) &&
            isRegularFile(path))
            removeQuietly(path);
    }
}

bool FileReplacement::isWorkFileName(std::string_view name) noexcept
{
    return stemAndUnique(name, kStem);
}

std::string FileReplacement::workFileName(std::string_view unique)
{
    return std::string(kStem) + std::string(unique);
}

void replaceFile(const fs::path& target, std::string_view bytes)
{
    FileReplacement work(target);
    BinaryFile out = BinaryFile::create(work.path());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t put = out.write(bytes.data() + done, bytes.size() - done);
        if (put == 0)
            throw diskFull();
        done += put;
    }
    out.close();
    work.commit();
}

} // namespace runtime
