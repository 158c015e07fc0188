// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/Encryptor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "runtime/BinaryFile.h"
#include "runtime/Convert.h"
#include "runtime/DurableFile.h"
#include "runtime/Messages.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace tessik {

namespace {

void wipeKey(std::int64_t& key) noexcept
{
    runtime::secureWipe(&key, sizeof key);
}

template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action m_action;
};

// True when both names lead to one file on disk (also through links or another spelling).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    if (!std::filesystem::exists(b, ec))
        return false;
    return std::filesystem::equivalent(a, b, ec);
}

void removeQuietly(const std::filesystem::path& path) noexcept
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// A name that the work may replace: a new one, or an existing file the person may write. Checked
// before any work starts, so that a refusal writes nothing.
void checkReplaceable(const std::filesystem::path& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        // A new name. A name the file system refuses (too long, a path through a file, a folder
        // that may not be searched) fails here, before the signature is replaced.
        if (errno != ENOENT)
            throw runtime::ioErrorFromErrno(errno);
        return; // a folder that does not exist fails when the work file is made
    }
    if (S_ISDIR(info.st_mode))
        throw runtime::fileAccessDenied();
    if (::access(target.c_str(), W_OK) != 0)
        throw runtime::ioErrorFromErrno(errno);
}

// Work files: ".tessik-" and six characters of mkstemp, whatever the target's name, so that any
// name the file system takes for the target also works for the work; the decode's trim makes its
// own beside one, with ".trim-" and six more. Earlier runs named them "." + the target's name +
// ".tessik-" + six characters; those are recognised too.
constexpr std::string_view kWorkInfix = ".tessik-";
constexpr std::string_view kTrimInfix = ".trim-";
constexpr std::size_t kUniqueChars = 6;

bool uniqueChars(std::string_view text)
{
    return text.size() == kUniqueChars && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

// True for a hidden name that ends with ".tessik-" and six characters.
bool workName(std::string_view name)
{
    constexpr std::size_t tail = kWorkInfix.size() + kUniqueChars;
    return name.size() >= tail && name.front() == '.' &&
           name.substr(name.size() - tail, kWorkInfix.size()) == kWorkInfix &&
           uniqueChars(name.substr(name.size() - kUniqueChars));
}

// True for a work file's name followed by ".trim-" and six characters.
bool trimName(std::string_view name)
{
    constexpr std::size_t tail = kTrimInfix.size() + kUniqueChars;
    return name.size() > tail && name.substr(name.size() - tail, kTrimInfix.size()) == kTrimInfix &&
           uniqueChars(name.substr(name.size() - kUniqueChars)) &&
           workName(name.substr(0, name.size() - tail));
}

// True when no living process works on the file: its lock is free and it has not changed for a
// while (so that a file just made by another run, not yet locked, is never taken for abandoned).
bool abandoned(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool old =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime + 60 < std::time(nullptr);
    const bool free = old && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Removes the work files that killed runs left behind in the folder, whatever target they were
// for: a killed decode leaves the whole plain text in one.
void removeAbandoned(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::vector<std::filesystem::path> works, trims;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (workName(name))
            works.push_back(it->path());
        else if (trimName(name))
            trims.push_back(it->path());
    }
    for (const auto& work : works)
        if (abandoned(work))
            removeQuietly(work);
    // A trim's copy goes with its work file.
    for (const auto& trim : trims) {
        const std::string name = trim.string();
        if (!std::filesystem::exists(name.substr(0, name.size() - kTrimInfix.size() - kUniqueChars),
                                     ec))
            removeQuietly(trim);
    }
}

// The work goes to a fresh, hidden file beside its target and replaces the target only once it
// is complete: a failure, a cancel or a killed process never leaves half a file under the
// person's name, and an older file of that name stays whole until then. The work file is locked
// while it is in use, so that the next run can tell one that a killed process left behind and
// remove it.
class WorkFile {
public:
    explicit WorkFile(const std::filesystem::path& target) : m_target(target)
    {
        removeAbandoned(target.parent_path());
        std::string pattern =
            (target.parent_path() / (std::string(kWorkInfix) + "XXXXXX")).string();
        m_fd = ::mkstemp(pattern.data());
        if (m_fd < 0)
            throw runtime::ioErrorFromErrno(errno);
        m_path = pattern;
        ::flock(m_fd, LOCK_EX);
        // A replaced file keeps its permissions; a new one is the owner's alone.
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0) {
            m_keptMode = info.st_mode & 07777;
            ::fchmod(m_fd, *m_keptMode);
        }
    }
    ~WorkFile()
    {
        if (!m_path.empty())
            removeQuietly(m_path);
        ::close(m_fd);
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }

    // Forces the content to the disk and renames the work file over the target. Through the
    // name: the decode's trim has put its own copy there, made with the owner's mode alone, so
    // the mode of a replaced file is given to it again.
    void commit()
    {
        if (m_keptMode && ::chmod(m_path.c_str(), *m_keptMode) != 0)
            throw runtime::ioErrorFromErrno(errno);
        runtime::syncFile(m_path);
        runtime::renameOver(m_path, m_target);
        m_path.clear();
    }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    std::optional<mode_t> m_keptMode;
    int m_fd = -1;
};

} // namespace

std::int64_t defaultKeyFromSetting(std::string_view text, bool* valid)
{
    try {
        const std::int64_t key = runtime::strToInt64(text);
        if (valid)
            *valid = true;
        return key;
    } catch (const runtime::ConvertError&) {
        if (valid)
            *valid = false;
        return kDeliveredDefaultKey;
    }
}

std::string malformedDefaultKeyText(std::string_view settingsFile)
{
    return std::string("Запись ") + kDefaultKeySetting + " в файле настроек " +
           std::string(settingsFile) +
           " не является ключом (нужно целое число: десятичное или шестнадцатеричное, 0x… или "
           "$…).\nИспользуется ключ поставки, а он опубликован и известен всем. Задайте свой "
           "ключ в этой записи или в окне «Изменить ключ».";
}

Encryptor::Encryptor(EncryptorUi& ui) : m_ui(ui) {}

Encryptor::~Encryptor()
{
    wipeKey(CurrentKey);
    wipeKey(m_workKey);
}

void Encryptor::setKeyFromText(std::string_view text)
{
    // The conversion throws before anything is stored, so a bad text keeps the old key.
    CurrentKey = runtime::strToInt64(text);
}

std::string Encryptor::keyText() const
{
    return runtime::intToStr(CurrentKey);
}

void Encryptor::encode()
{
    run(Direction::Encode);
}

void Encryptor::decode()
{
    run(Direction::Decode);
}

void Encryptor::run(Direction direction)
{
    // The progress display runs the event loop; a second command started from it would share the
    // cipher's state with the first.
    if (m_busy)
        return;
    m_busy = true;
    const ScopeExit notBusy([this] {
        m_busy = false;
        wipeKey(m_workKey);
    });

    const auto inputPath = m_ui.chooseInput();
    if (!inputPath)
        return;
    // Opened before the output is asked for, so that an unreadable input reports itself at once.
    // Read-only: the input is never written, and a read-only file can be encoded.
    // Only a regular file: a FIFO would block the open or the reads with no way out, and a
    // device such as /dev/zero never ends.
    std::optional<runtime::BinaryFile> opened = runtime::inStep(*inputPath, kOpenInputStep, [&] {
        return runtime::BinaryFile::openReadRegular(*inputPath);
    });
    if (!opened) {
        m_ui.messages().showMessage(kNotRegularFileRefusal);
        return;
    }
    runtime::BinaryFile input = std::move(*opened);

    const auto outputPath = m_ui.chooseOutput();
    if (!outputPath)
        return;
    // Creating the output would empty the input before a byte of it was read.
    if (sameFile(*inputPath, *outputPath)) {
        m_ui.messages().showMessage(kSameFileRefusal);
        return;
    }
    // The signature is written over the output's own folder's "signature.ini", after the data.
    const std::filesystem::path signature = outputPath->parent_path() / kSignatureFileName;
    if (direction == Direction::Encode && outputPath->filename() == kSignatureFileName) {
        m_ui.messages().showMessage(kSignatureFileRefusal);
        return;
    }
    // Nor may the signature be written over the text being encoded.
    if (direction == Direction::Encode && sameFile(*inputPath, signature)) {
        m_ui.messages().showMessage(kSignatureOverInputRefusal);
        return;
    }

    const char* const outputStep =
        direction == Direction::Encode ? kWriteEncodedStep : kWriteDecodedStep;
    runtime::inStep(*outputPath, outputStep, [&] { checkReplaceable(*outputPath); });
    if (direction == Direction::Encode)
        runtime::inStep(signature, kWriteSignatureStep, [&] { checkReplaceable(signature); });

    std::error_code ec;
    std::uint64_t size = std::filesystem::file_size(*inputPath, ec);
    if (ec)
        size = 0;
    std::unique_ptr<cipher::Progress> display;
    if (size > kProgressThreshold)
        display = m_ui.startProgress(
            direction == Direction::Encode ? kEncodeProgressLabel : kDecodeProgressLabel, size);

    WorkFile output =
        runtime::inStep(*outputPath, outputStep, [&] { return WorkFile(*outputPath); });

    m_workKey = CurrentKey;
    // Work that does not finish leaves no output, so the filler count stays that of the last
    // encode that did.
    const int lastPadCount = m_sealed.PadCount;
    try {
        if (direction == Direction::Encode) {
            WorkFile signatureWork = runtime::inStep(signature, kWriteSignatureStep,
                                                     [&] { return WorkFile(signature); });
            runtime::inStep(*outputPath, outputStep, [&] {
                m_sealed.seal(input, output.path(), signatureWork.path(), display.get());
            });
            // The signature first, as the sealing writes it before it closes the output.
            runtime::inStep(signature, kWriteSignatureStep, [&] { signatureWork.commit(); });
        } else {
            runtime::inStep(*outputPath, outputStep,
                            [&] { m_sealed.unseal(input, output.path(), display.get()); });
        }
        runtime::inStep(*outputPath, outputStep, [&] { output.commit(); });
    } catch (const cipher::Cancelled&) {
        // The work files go; the person's files of those names were never touched.
        m_sealed.PadCount = lastPadCount;
    } catch (...) {
        m_sealed.PadCount = lastPadCount;
        throw;
    }
}

} // namespace tessik
