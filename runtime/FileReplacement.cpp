// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/FileReplacement.h"

#include <algorithm>
#include <atomic>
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

// Work files as on a file system without unnamed files, for the tests.
std::atomic<bool> g_namedOnly{false};

// Links the file open on `fd` into the folder `dir` under `entry`, never replacing an entry of
// that name. 0, or -1 with errno set.
int linkDescriptor(int fd, int dir, const char* entry) noexcept
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir, entry, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    // Without /proc: the same link straight from the descriptor, where the system allows it.
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        return ::linkat(fd, "", dir, entry, AT_EMPTY_PATH);
    errno = error;
    return -1;
}

// Gives the unnamed file open on `fd` (when `scratch` is null), or the one under the entry
// `scratch`, its work file's name in `dir`, without ever replacing an entry of that name. Returns
// the entry, or an empty one with errno set.
std::string nameWorkFile(int fd, int dir, std::string_view tag, const char* scratch)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string entry = workName(tag, info.st_ino);
        int rc;
        if (scratch == nullptr) {
            rc = linkDescriptor(fd, dir, entry.c_str());
        } else {
            rc = ::renameat2(dir, scratch, dir, entry.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without RENAME_NOREPLACE: a hard link never replaces either.
                rc = ::linkat(dir, scratch, dir, entry.c_str(), 0);
                if (rc == 0)
                    ::unlinkat(dir, scratch, 0);
            }
        }
        if (rc == 0)
            return entry;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Makes a named work file in `dir`: exclusively (no file or link of that name is ever opened),
// mode 0600 from the open on and the mark, locked, and then named after its inode; should that
// rename fail, the drawn name, which is of the same form, does the work. Returns the descriptor
// and sets `entry`; a failure throws InOutError.
int makeNamedWorkFile(int dir, std::string_view tag, std::string& entry)
{
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        std::uint64_t drawn = 0;
        if (::getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn))
            drawn = static_cast<std::uint64_t>(attempt) + 1;
        entry = workName(tag, static_cast<ino_t>(drawn));
        do {
            fd = ::openat(dir, entry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600 | kMark);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            throw ioErrorFromErrno(errno);
    }
    if (fd < 0)
        throw ioErrorFromErrno(EEXIST);
    // The mode of the open is cut by the umask; the file is the owner's to read and write.
    ::fchmod(fd, 0600 | kMark);
    ::flock(fd, LOCK_EX);
    if (std::string named = nameWorkFile(fd, dir, tag, entry.c_str()); !named.empty())
        entry = std::move(named);
    return fd;
}

// True for an entry that a replacement may put a new file in place of (see isUsableOutputTarget).
bool usableAt(int dir, const char* entry) noexcept
{
    struct stat info {};
    if (::fstatat(dir, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return true; // nothing there yet, or a name whose own error comes with the work
    if (S_ISREG(info.st_mode))
        return true;
    if (!S_ISLNK(info.st_mode))
        return false;
    // The link itself is what a replacement puts the new file in place of; the file it points at
    // is never written. A link to nothing is replaced as well; one to a device, a FIFO or a
    // folder is a mistake the person should hear about rather than see silently undone.
    if (::fstatat(dir, entry, &info, 0) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

bool sameFile(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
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
    return usableAt(AT_FDCWD, target.c_str());
}

FileReplacement::FileReplacement(fs::path target) : FileReplacement(std::move(target), Options{}) {}

FileReplacement::FileReplacement(fs::path target, Options options)
    : m_target(std::move(target)), m_mode(options.newMode)
{
    if (!options.replaceAnyEntry && !isUsableOutputTarget(m_target))
        throw fileAccessDenied();
    m_folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();
    m_name = m_target.filename().string();
    m_dir = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0)
        throw ioErrorFromErrno(errno);
    try {
        make(options);
    } catch (...) {
        ::close(m_dir);
        throw;
    }
}

FileReplacement::FileReplacement(int folder, std::string name)
    : FileReplacement(folder, std::move(name), Options{})
{
}

FileReplacement::FileReplacement(int folder, std::string name, Options options)
    : m_target(name), m_name(std::move(name)), m_mode(options.newMode)
{
    if (m_name.empty() || m_name == "." || m_name == ".." || m_name.find('/') != std::string::npos)
        throw ioErrorFromErrno(EINVAL);
    m_dir = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (m_dir < 0)
        throw ioErrorFromErrno(errno);
    // The folder by its descriptor, for the names that path() and pendingPath() give out.
    m_folder = "/proc/self/fd/" + std::to_string(m_dir);
    try {
        if (!options.replaceAnyEntry && !usableAt(m_dir, m_name.c_str()))
            throw fileAccessDenied();
        make(options);
    } catch (...) {
        ::close(m_dir);
        throw;
    }
}

void FileReplacement::make(const Options& options)
{
    // The mode of the target itself, never of what a link in its place points at.
    struct stat info {};
    if (options.keepMode && ::fstatat(m_dir, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
        m_mode = info.st_mode & 0777;
    // A work file replaced by a replacement of its own stays a work file, mark and all.
    if (isWorkFileName(m_name))
        m_mode |= kMark;
    if (validTag(options.tag))
        m_tag = options.tag;

    // Unnamed, owner-only and locked: nothing of it shows in the folder before the commit.
    if (!g_namedOnly.load(std::memory_order_relaxed)) {
        do {
            m_fd = ::openat(m_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        } while (m_fd < 0 && errno == EINTR);
    }
    if (m_fd >= 0) {
        // The mark, for the moment of the commit between the link and the rename.
        ::fchmod(m_fd, 0600 | kMark);
        if (options.lock)
            ::flock(m_fd, LOCK_EX);
        m_pending = m_folder / drawName();
        return;
    }
    // A file system without unnamed files (or a process that may not make one there).
    m_fd = makeNamedWorkFile(m_dir, m_tag, m_named);
    if (!options.lock)
        ::flock(m_fd, LOCK_UN);
    m_pending = m_folder / m_named;
}

std::string FileReplacement::drawName() const
{
    struct stat info {};
    return workName(m_tag, ::fstat(m_fd, &info) == 0 ? info.st_ino : 0);
}

FileReplacement::~FileReplacement()
{
    // Only what this replacement made: its own file, or, for a writer by name, the regular file
    // that the writer put there; never a link or anything else that stands under the name now.
    struct stat own {};
    struct stat there {};
    if (!m_done && !m_named.empty() &&
        ::fstatat(m_dir, m_named.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        (m_byName ? S_ISREG(there.st_mode) : ::fstat(m_fd, &own) == 0 && sameFile(own, there)))
        ::unlinkat(m_dir, m_named.c_str(), 0);
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dir >= 0)
        ::close(m_dir);
}

BinaryFile FileReplacement::open()
{
    if (m_done || m_fd < 0)
        throw fileNotOpen();
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throw ioErrorFromErrno(errno);
    BinaryFile file = BinaryFile::adopt(fd, m_target);
    if (::lseek(fd, 0, SEEK_SET) < 0)
        throw ioErrorFromErrno(errno);
    return file;
}

const fs::path& FileReplacement::path()
{
    if (m_done || m_byName)
        return m_path;
    if (m_named.empty()) {
        m_named = nameWorkFile(m_fd, m_dir, m_tag, nullptr);
        if (m_named.empty())
            throw ioErrorFromErrno(errno);
    }
    m_byName = true;
    m_path = m_folder / m_named;
    m_pending = m_path;
    return m_path;
}

void FileReplacement::commit()
{
    if (m_done)
        throw fileNotOpen();
    if (m_byName) {
        commitByName();
        return;
    }
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        throw ioErrorFromErrno(errno);
    // Straight under the target's name where there is none yet: the file never bears another.
    bool placed = linkDescriptor(m_fd, m_dir, m_name.c_str()) == 0;
    if (!placed && errno != EEXIST)
        throw ioErrorFromErrno(errno);
    if (!placed) {
        // Linked under a fresh name of its own, then renamed over whatever stands there: the
        // rename never follows a link, and the file it moves is the one linked from the
        // descriptor, whatever has been put under any other name meanwhile.
        std::string fresh = m_named.empty() ? m_pending.filename().string() : drawName();
        int rc = -1;
        for (int attempt = 0; attempt < 16; ++attempt) {
            rc = linkDescriptor(m_fd, m_dir, fresh.c_str());
            if (rc == 0 || errno != EEXIST)
                break;
            fresh = drawName();
        }
        if (rc != 0)
            throw ioErrorFromErrno(errno);
        if (::renameat(m_dir, fresh.c_str(), m_dir, m_name.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(m_dir, fresh.c_str(), 0);
            throw ioErrorFromErrno(error);
        }
    }
    m_done = true;
    ::fsync(m_dir);
    // A work file made under a name of its own loses that name, if it still is this file's.
    struct stat own {};
    struct stat there {};
    if (!m_named.empty() && ::fstat(m_fd, &own) == 0 &&
        ::fstatat(m_dir, m_named.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(own, there)) {
        ::unlinkat(m_dir, m_named.c_str(), 0);
        ::fsync(m_dir);
    }
    // The final mode, through the descriptor: only on the file that was put in place. A run
    // killed just before leaves the new file owner-only, with a sticky bit, which means nothing on
    // a regular file.
    ::fchmod(m_fd, m_mode);
}

// The commit of a work file that a writer worked on by name, and may have replaced by a file of
// its own: the regular file that stands under the work file's name is put in place, opened without
// following a link, and its mode is set through that descriptor.
void FileReplacement::commitByName()
{
    // A writer that put a file of its own in the work file's place changed its inode: the file is
    // named after its inode again before the mark goes, so it stays a work file to the sweep.
    WorkName parsed;
    struct stat info {};
    if (parseWorkName(m_named, parsed) &&
        ::fstatat(m_dir, m_named.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_ino != parsed.inode) {
        std::string renamed = workName(parsed.tag, info.st_ino);
        if (::renameat2(m_dir, m_named.c_str(), m_dir, renamed.c_str(), RENAME_NOREPLACE) == 0) {
            m_named = std::move(renamed);
            m_path = m_folder / m_named;
        }
    }
    int fd;
    do {
        fd = ::openat(m_dir, m_named.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw errno == ELOOP ? fileAccessDenied() : ioErrorFromErrno(errno);
    struct stat made {};
    const auto fail = [fd](InOutError error) {
        ::close(fd);
        return error;
    };
    if (::fstat(fd, &made) != 0)
        throw fail(ioErrorFromErrno(errno));
    if (!S_ISREG(made.st_mode))
        throw fail(fileAccessDenied());
    // The final permissions before the rename, with the mark still on: a run killed before the
    // rename leaves a work file that the sweep still knows.
    if (::fchmod(fd, m_mode | kMark) != 0)
        throw fail(ioErrorFromErrno(errno));
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        throw fail(ioErrorFromErrno(errno));
    if (::renameat(m_dir, m_named.c_str(), m_dir, m_name.c_str()) != 0)
        throw fail(ioErrorFromErrno(errno));
    m_done = true;
    m_named.clear();
    m_path.clear();
    ::fsync(m_dir);
    // Under the target's name the mark goes, from the very file that was opened.
    ::fchmod(fd, m_mode);
    ::close(fd);
}

void FileReplacement::useNamedWorkFiles(bool named) noexcept
{
    g_namedOnly.store(named, std::memory_order_relaxed);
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

int FileReplacement::makeScratch(int dir, std::string& entry)
{
    return makeNamedWorkFile(dir, {}, entry);
}

void replaceFile(const fs::path& target, std::string_view bytes,
                 const FileReplacement::Options& options)
{
    FileReplacement work(target, options);
    BinaryFile out = work.open();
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
