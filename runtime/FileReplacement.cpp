// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FileReplacement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "runtime/BinaryFile.h"
#include "runtime/DurableFile.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScratchFile.h"

namespace runtime {

namespace fs = std::filesystem;

namespace {

// Work files: this stem, an optional tag of the caller's and a dash, the file's inode number in
// hexadecimal, a dash and six random characters. Besides its name, a work file bears a mark that a
// person's file practically never has: the sticky bit, which means nothing on a regular file. It
// stays on until the file stands under the target's name, so it survives a writer that replaces
// the work file by a replacement of its own (a trim) and a copy of the folder; the inode in the
// name proves a work file too, as long as it is the same file. A sweep takes a file only with a
// name of that form and one of the two proofs.
constexpr std::string_view kStem = ".~replacing-";
constexpr std::size_t kUnique = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A work file that nobody holds locked is taken for dead in a shared folder once it has not
// changed for this long.
constexpr std::time_t kDeadAfterSeconds = 60;
constexpr mode_t kMark = S_ISVTX;

bool alnum(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool validTag(std::string_view tag) noexcept
{
    return std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

struct WorkName {
    std::string_view tag;
    ino_t inode = 0;
};

// Splits a work file's name; false for any other name.
bool parseWorkName(std::string_view name, WorkName& parsed) noexcept
{
    if (!name.starts_with(kStem))
        return false;
    std::string_view rest = name.substr(kStem.size());
    if (rest.size() < kUnique + 2 || !alnum(rest.substr(rest.size() - kUnique)) ||
        rest[rest.size() - kUnique - 1] != '-')
        return false;
    rest.remove_suffix(kUnique + 1);
    std::string_view number = rest;
    parsed.tag = {};
    if (const std::size_t dash = rest.rfind('-'); dash != std::string_view::npos) {
        parsed.tag = rest.substr(0, dash);
        number = rest.substr(dash + 1);
        if (parsed.tag.empty() || !validTag(parsed.tag))
            return false;
    }
    // Lower-case hexadecimal without leading zeros, as workName writes it.
    if (number.empty() || number.size() > 16 || (number.size() > 1 && number.front() == '0') ||
        !std::all_of(number.begin(), number.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    std::uint64_t value = 0;
    for (const char c : number)
        value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    parsed.inode = static_cast<ino_t>(value);
    return true;
}

std::string workName(std::string_view tag, ino_t inode)
{
    std::string name(kStem);
    if (!tag.empty()) {
        name += tag;
        name += '-';
    }
    char number[17];
    const int length =
        std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(inode));
    name.append(number, static_cast<std::size_t>(length));
    name += '-';
    unsigned char drawn[kUnique] = {};
    std::size_t got = 0;
    while (got < sizeof drawn) {
        const ssize_t n = ::getrandom(drawn + got, sizeof drawn - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break; // what was not drawn stays zero: the inode already makes the name unique
    }
    for (const unsigned char byte : drawn)
        name += kAlphabet[byte % kAlphabet.size()];
    return name;
}

// Gives the unnamed or scratch-named file open on `fd` its work file's name, without ever
// replacing an entry of that name. Returns the path, or an empty one with errno set.
fs::path nameWorkFile(int fd, const fs::path& folder, std::string_view tag, const char* scratch)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path path = folder / workName(tag, info.st_ino);
        int rc;
        if (scratch == nullptr) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            rc = ::renameat2(AT_FDCWD, scratch, AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without RENAME_NOREPLACE: a hard link never replaces either.
                rc = ::link(scratch, path.c_str());
                if (rc == 0)
                    ::unlink(scratch);
            }
        }
        if (rc == 0)
            return path;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// True when no living run works on the file that stands under a work file's name: it is a regular
// file with a work file's proof (its inode is `inode`, or it bears the mark), nobody holds its lock
// and, unless `anyAge`, it has not changed for a while.
bool dead(const fs::path& path, ino_t inode, bool anyAge) noexcept
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool candidate = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                           ((info.st_mode & kMark) != 0 || info.st_ino == inode) &&
                           (anyAge || info.st_mtime + kDeadAfterSeconds < std::time(nullptr));
    const bool unheld = candidate && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
}

} // namespace

bool isUsableOutputTarget(const fs::path& target) noexcept
{
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0)
        return true; // nothing there yet, or a name whose own error comes with the work
    if (S_ISREG(info.st_mode))
        return true;
    if (!S_ISLNK(info.st_mode))
        return false;
    // The link itself is what a replacement puts the new file in place of; the file it points at
    // is never written. A link to nothing is replaced as well; one to a device, a FIFO or a
    // folder is a mistake the person should hear about rather than see silently undone.
    if (::stat(target.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

FileReplacement::FileReplacement(fs::path target) : FileReplacement(std::move(target), Options{}) {}

FileReplacement::FileReplacement(fs::path target, Options options)
    : m_target(std::move(target)), m_mode(options.newMode)
{
    if (!options.replaceAnyEntry && !isUsableOutputTarget(m_target))
        throw fileAccessDenied();
    // The mode of the target itself, never of what a link in its place points at.
    struct stat info {};
    if (options.keepMode && ::lstat(m_target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        m_mode = info.st_mode & 0777;
    // A work file replaced by a replacement of its own stays a work file, mark and all.
    if (isWorkFileName(m_target.filename().string()))
        m_mode |= kMark;
    const std::string_view tag = validTag(options.tag) ? options.tag : std::string_view();
    const fs::path folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();

    // Made unnamed and locked first, and only then given its name: no sweep ever sees a work file
    // that its living run does not hold yet.
    m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        ::fchmod(m_fd, 0600 | kMark);
        if (options.lock)
            ::flock(m_fd, LOCK_EX);
        m_path = nameWorkFile(m_fd, folder, tag, nullptr);
        if (!m_path.empty())
            return;
        ::close(m_fd);
        m_fd = -1;
    }
    // A file system without unnamed files (or no /proc to name one through): a scratch file,
    // O_CREAT | O_EXCL, so neither a file nor a link of that name is ever opened, renamed to the
    // work file's name without replacing anything. Should that rename fail, the scratch name,
    // which no sweep takes, does the work.
    std::string scratch = (folder / kStem).string();
    scratch.append(kUnique, 'X');
    m_fd = ::mkstemp(scratch.data());
    if (m_fd < 0)
        throw ioErrorFromErrno(errno);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    ::fchmod(m_fd, 0600 | kMark);
    if (options.lock)
        ::flock(m_fd, LOCK_EX);
    m_path = nameWorkFile(m_fd, folder, tag, scratch.c_str());
    if (m_path.empty())
        m_path = scratch;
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
    // A writer that put a file of its own in the work file's place changed its inode: the file is
    // named after its inode again before the mark goes, so it stays a work file to the sweep.
    WorkName parsed;
    struct stat info {};
    if (parseWorkName(m_path.filename().string(), parsed) && ::lstat(m_path.c_str(), &info) == 0 &&
        info.st_ino != parsed.inode) {
        const fs::path renamed = m_path.parent_path() / workName(parsed.tag, info.st_ino);
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) == 0)
            m_path = renamed;
    }
    // The final permissions before the rename, with the mark still on: a run killed before the
    // rename leaves a work file that the sweep still knows.
    if (::chmod(m_path.c_str(), m_mode | kMark) != 0)
        throw ioErrorFromErrno(errno);
    syncFile(m_path);
    struct stat made {};
    const bool known = ::lstat(m_path.c_str(), &made) == 0;
    renameOver(m_path, m_target);
    m_path.clear();
    // Under the target's name the mark goes; only from the very file that was put there, never
    // through a link that another process put in its place meanwhile. A run killed just here
    // leaves the new file with a sticky bit, which means nothing on a regular file.
    if (!known)
        return;
    const int fd = ::open(m_target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat now {};
    if (fd >= 0) {
        if (::fstat(fd, &now) == 0 && now.st_ino == made.st_ino && now.st_dev == made.st_dev)
            ::fchmod(fd, m_mode);
        ::close(fd);
    } else if (::lstat(m_target.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
               now.st_ino == made.st_ino && now.st_dev == made.st_dev) {
        ::chmod(m_target.c_str(), m_mode); // a file that may not be read, such as mode 0200
    }
}

void FileReplacement::removeLeftovers(const fs::path& folder, Sharing sharing,
                                      std::string_view tag) noexcept
{
    const bool owned = sharing == Sharing::Owned;
    std::error_code ec;
    std::vector<std::pair<fs::path, ino_t>> candidates;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        WorkName parsed;
        if (parseWorkName(it->path().filename().string(), parsed) && parsed.tag == tag)
            candidates.emplace_back(it->path(), parsed.inode);
    }
    for (const auto& [path, inode] : candidates)
        if (dead(path, inode, owned))
            removeQuietly(path);
}

bool FileReplacement::isWorkFileName(std::string_view name) noexcept
{
    WorkName parsed;
    return parseWorkName(name, parsed);
}

// A scratch file is a work file that is never committed: it lives under a work file's name, with
// its mark and its lock, so the sweep treats it as any other. It is made at a name of that form
// whose number is drawn, with the mark from the first moment (the mode of the open), and then
// named after its inode like every work file; should that rename fail, the drawn name, which is of
// the same form, does the work.
ScratchFile::ScratchFile(const fs::path& folder)
{
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        std::uint64_t drawn = 0;
        if (::getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn))
            drawn = static_cast<std::uint64_t>(attempt) + 1;
        const fs::path path = where / workName({}, static_cast<ino_t>(drawn));
        do {
            m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600 | kMark);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd >= 0)
            m_path = path;
        else if (errno != EEXIST)
            throw ioErrorFromErrno(errno);
    }
    if (m_fd < 0)
        throw ioErrorFromErrno(EEXIST);
    // The mode of the open is cut by the umask; the file is the owner's to read and write.
    ::fchmod(m_fd, 0600 | kMark);
    ::flock(m_fd, LOCK_EX);
    if (fs::path named = nameWorkFile(m_fd, where, {}, m_path.c_str()); !named.empty())
        m_path = std::move(named);
}

ScratchFile::~ScratchFile()
{
    removeQuietly(m_path);
    ::close(m_fd);
}

void replaceFile(const fs::path& target, std::string_view bytes,
                 const FileReplacement::Options& options)
{
    FileReplacement work(target, options);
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
