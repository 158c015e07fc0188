// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SealedFolder.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "cipher/Filler.h"
#include "cipher/SealedFile.h"
#include "runtime/BinaryFile.h"
#include "runtime/DateTime.h"
#include "runtime/DurableFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/Wipe.h"
#include "shell/FolderTexts.h"
#include "shell/Journal.h"
#include "shell/ServiceFiles.h"
#include "shell/ServiceFolder.h"
#include "shell/Warnings.h"

namespace varnel {

namespace {

namespace fs = std::filesystem;

// What is wrong with one file; the public functions turn it into a finding or an error.
struct FileProblem {
    // The path relative to the working folder, such as Sh/JournalsZ, because it goes into messages
    // as it stands; the resolved path is used only for access.
    std::string file;
    std::string what;
};

// Gives one line in the form "Sh/key: нет файла ключа." The commands that stop at the first
// problem use it; verify() turns the same problem into a finding instead.
FolderToolError toolError(const FileProblem& problem)
{
    return FolderToolError(problem.file + ": " + problem.what);
}

// What is wrong with a service file that runtime::readWholeRegular did not read.
std::string unreadText(runtime::WholeFile::Outcome outcome, int error)
{
    switch (outcome) {
    case runtime::WholeFile::Outcome::Read:
    case runtime::WholeFile::Outcome::Missing:
        break;
    case runtime::WholeFile::Outcome::Link:
        return "на месте файла стоит символическая ссылка.";
    case runtime::WholeFile::Outcome::OpenFailed:
        return std::string("не открывается: ") + std::strerror(error) + ".";
    case runtime::WholeFile::Outcome::ReadFailed:
        return std::string("не читается: ") + std::strerror(error) + ".";
    case runtime::WholeFile::Outcome::NotRegular:
        return "это не обычный файл.";
    case runtime::WholeFile::Outcome::TooLarge:
        return "файл больше 1 ГиБ: это не файл оболочки.";
    }
    return {};
}

// The whole content of a file of the service folder, read without following a link and without
// waiting in the open of a FIFO; nothing when there is no such file.
std::optional<std::string> readServiceFile(const fs::path& path, const fs::path& shown)
{
    runtime::WholeFile whole = runtime::readWholeRegular(path, kLargestServiceFile);
    if (whole.outcome == runtime::WholeFile::Outcome::Read)
        return std::move(whole.bytes);
    if (whole.outcome == runtime::WholeFile::Outcome::Missing)
        return std::nullopt;
    throw FileProblem{shown.string(), unreadText(whole.outcome, whole.error)};
}

bool entryExists(const fs::path& path)
{
    // Links are not followed, so a dangling link still counts as an entry. The error code overload
    // does not throw, and a status that cannot be determined counts as no entry.
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Every line gets its line end, the last one too. That keeps filler added by sealing on a line of
// its own, where shellLines() can recognise and drop it.
std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string notWholeBlocks()
{
    return "длина не кратна 8 байтам: файл повреждён.";
}

// The journal, rebuilt and loaded, with the attribute that start-up reads besides the positions.
void requireLoadableJournal(Journal& journal, const std::string& rebuilt)
{
    journal.loadText(rebuilt);
    // The date itself is not needed; the conversion is run for the error it throws when the text
    // is no date. The journal must be loaded before this.
    runtime::strToDateTime(journal.keyExpiry(kAdminSlot));
}

// What the shell's start-up refuses where a plain service file goes (anything but a regular
// file: a link, a FIFO, a folder), said with advice that works: the shell will not take the
// folder over while it stands there, so it has to go first.
std::optional<std::string> plainEntryInTheWay(const fs::path& dir, const ServiceFile& file)
{
    if (!plainEntryBlocked(dir / files::Sh, file))
        return std::nullopt;
    const fs::path plain = dir / file.plain;
    std::string text = "на месте открытого файла стоит " + entryKindText(plain) +
                       ": оболочка не запустится на этой папке, пока он там. ";
    if (entryExists(dir / file.sealed))
        text += "Запечатанный файл " + file.sealed.string() + " цел: уберите " + plain.string() +
                " и запустите оболочку.";
    else
        text += "Запечатанного файла " + file.sealed.string() + " тоже нет: уберите " +
                plain.string() + " и верните " + file.sealed.string() + " и " +
                file.signature.string() + " из резервной копии.";
    return text;
}

// Throws FileProblem, naming the file, when a sealed file or a signature of `changed` is
// something that a change cannot replace (a FIFO, a folder, a link to one of those): found
// before anything is written.
void requireReplaceable(const fs::path& dir, std::initializer_list<const ServiceFile*> changed)
{
    for (const ServiceFile* file : changed) {
        for (const fs::path* name : {&file->signature, &file->sealed}) {
            if (runtime::isUsableOutputTarget(dir / *name))
                continue;
            throw FileProblem{name->string(),
                              "на месте файла стоит " + entryKindText(dir / *name) +
                                  ": команда заменяет этот файл и не может его записать. Уберите "
                                  "его и повторите команду; ничего не изменено."};
        }
    }
}

// Throws FolderToolError unless `dir` holds its service folder, a folder and not a link.
void requireServiceFolder(const fs::path& dir)
{
    switch (serviceFolderEntry(dir)) {
    case ServiceFolderEntry::Folder:
        return;
    case ServiceFolderEntry::Link:
        throw FolderToolError(symlinkedServiceFolderText(dir / files::Sh));
    case ServiceFolderEntry::Missing:
        throw FolderToolError(notPreparedText(dir.string()));
    }
}

// The folder's key from its key file; throws FileProblem when there is none.
std::int64_t readFolderKey(const fs::path& dir)
{
    const fs::path& shown = files::Key;
    StoredKey stored = readStoredKey(dir / files::Key);
    if (stored.outcome == runtime::WholeFile::Outcome::Missing)
        throw FileProblem{shown.string(), "нет файла ключа."};
    if (stored.outcome != runtime::WholeFile::Outcome::Read)
        throw FileProblem{shown.string(), unreadText(stored.outcome, stored.error)};
    if (!stored.key)
        throw FileProblem{shown.string(), "первая строка файла ключа — не десятичное число."};
    const std::int64_t key = *stored.key;
    runtime::secureWipe(&*stored.key, sizeof *stored.key);
    return key;
}

} // namespace

SealedFolder::SealedFolder(fs::path dir) : m_dir(std::move(dir))
{
    requireServiceFolder(m_dir);
    runtime::FolderLock::Outcome outcome;
    try {
        // As the shell's start-up takes it: while this lock is held no shell starts on the
        // folder, and none is running on it.
        outcome = m_lock.tryLockFolder(at(files::Sh), static_cast<int>(FolderHolder::Tool));
    } catch (const runtime::RuntimeError& e) {
        throw FolderToolError("служебную папку " + at(files::Sh).string() +
                              " нельзя занять: " + e.what());
    }
    if (outcome == runtime::FolderLock::Outcome::HeldElsewhere)
        throw FolderToolError(commandRefusedText(folderHolder(at(files::Sh)), m_dir));
}

SealedFolder::~SealedFolder()
{
    // The lock is held from the constructor up to here, so it covers all commands run on this
    // object and the time between them.
    m_lock.release();
}

std::int64_t SealedFolder::key()
{
    return readFolderKey(m_dir);
}

void SealedFolder::requireAtRest(int index) const
{
    const ServiceFile& file = kServiceFiles[index];
    if (const std::optional<std::string> inTheWay = plainEntryInTheWay(m_dir, file))
        throw FolderToolError(file.plain.string() + ": " + *inTheWay);
    if (leftInWorkingForm(at(files::Sh), file))
        throw FolderToolError(
            "служебная папка " + at(files::Sh).string() +
            " в рабочем виде: сеанс оболочки закончился без завершения, и " + file.plain.string() +
            " лежит не запечатанным. Запустите varnel на этой папке и закройте его окно: файлы "
            "будут запечатаны снова. Ничего не изменено.");
}

std::vector<FolderFinding> SealedFolder::verify()
{
    std::vector<FolderFinding> findings;
    const auto note = [&](const FileProblem& problem) {
        findings.push_back({problem.file, problem.what});
    };
    std::optional<ServiceCipher> folderCipher;
    try {
        std::int64_t folderKey = key();
        folderCipher.emplace(folderKey);
        runtime::secureWipe(&folderKey, sizeof folderKey);
    } catch (const FileProblem& problem) {
        note(problem);
    }

    for (int index = 0; index < 3; ++index) {
        const ServiceFile& file = kServiceFiles[index];
        std::optional<std::string> sealed;
        std::optional<std::string> signature;
        bool readable = true;
        try {
            sealed = readServiceFile(at(file.sealed), file.sealed);
        } catch (const FileProblem& problem) {
            note(problem);
            readable = false;
        }
        try {
            signature = readServiceFile(at(file.signature), file.signature);
            if (!signature)
                note({file.signature.string(), "нет файла подписи."});
        } catch (const FileProblem& problem) {
            note(problem);
        }
        const bool plainThere = entryExists(at(file.plain));
        if (const std::optional<std::string> inTheWay = plainEntryInTheWay(m_dir, file)) {
            note({file.plain.string(), *inTheWay});
        } else if (readable && !sealed) {
            note({file.sealed.string(),
                  plainThere ? "нет запечатанного файла, а " + file.plain.string() +
                                   " лежит открытым: сеанс оболочки закончился без завершения. "
                                   "Запустите varnel на этой папке и закройте его окно."
                             : std::string("нет запечатанного файла.")});
        } else if (plainThere) {
            note({file.plain.string(), "лежит открытым рядом с запечатанным файлом (остался от "
                                       "прерванного запуска оболочки); следующий запуск "
                                       "оболочки заменит его."});
        }
        if (!sealed || !folderCipher)
            continue;
        const runtime::WipeOnExit wipeSealed(*sealed);
        if (sealed->size() % cipher::kBlockSize != 0) {
            note({file.sealed.string(), notWholeBlocks()});
            continue;
        }
        cipher::UnsealedBytes unsealed = folderCipher->unseal(*sealed);
        const std::string& plain = unsealed.plain;
        const runtime::WipeOnExit wipePlain(unsealed.plain);
        if (index != kJournalFile) {
            if (signature &&
                !signatureStands(at(files::Sh), file, signatureBytes(unsealed.signature)))
                note({file.sealed.string(),
                      "не расшифровывается ключом папки в текст, по которому сделана подпись " +
                          file.signature.string() + ": ключ заменён или файл повреждён."});
            continue;
        }
        std::string rebuilt = rebuiltJournal(plain);
        const runtime::WipeOnExit wipeRebuilt(rebuilt);
        if (signature) {
            const std::string fresh = folderCipher->signatureOf(rebuilt);
            if (!signatureStands(at(files::Sh), file, fresh))
                note({file.sealed.string(), "журнал не совпадает с сохранённой подписью " +
                                                file.signature.string() +
                                                ": он изменён или запечатан не ключом папки."});
        }
        try {
            Journal journal;
            requireLoadableJournal(journal, rebuilt);
        } catch (const runtime::RuntimeError& e) {
            note({file.sealed.string(),
                  std::string("не читается как регистрационный журнал: ") + e.what()});
        }
    }
    return findings;
}

std::vector<std::string> liveWarningsLog(const fs::path& logFile)
{
    const ServiceFile& file = kServiceFiles[kWarnFile];
    try {
        const std::optional<std::string> plain = readServiceFile(logFile, file.plain);
        if (!plain)
            throw FileProblem{file.plain.string(), "нет журнала предупреждений."};
        return serviceTextLines(*plain);
    } catch (const FileProblem& problem) {
        throw toolError(problem);
    }
}

std::vector<std::string> currentWarningsLog(const fs::path& dir,
                                            std::vector<FolderFinding>& findings)
{
    requireServiceFolder(dir);
    const ServiceFile& file = kServiceFiles[kWarnFile];
    // The working form: the sealed log is gone and the plain one is what the run appends to.
    if (leftInWorkingForm(dir / files::Sh, file))
        return liveWarningsLog(dir / file.plain);
    try {
        // The key before the sealed file: a start-up that changes the key has removed the sealed
        // file first, so the two read here always belong together.
        const ServiceCipher folderCipher(readFolderKey(dir));
        std::optional<std::string> sealed = readServiceFile(dir / file.sealed, file.sealed);
        if (!sealed) {
            // A shell started meanwhile and took the log into its working form.
            if (entryExists(dir / file.plain))
                return liveWarningsLog(dir / file.plain);
            throw FileProblem{file.sealed.string(), "нет запечатанного журнала предупреждений."};
        }
        const std::optional<std::string> signature =
            readServiceFile(dir / file.signature, file.signature);
        if (sealed->size() % cipher::kBlockSize != 0)
            findings.push_back({file.sealed.string(), notWholeBlocks()});
        cipher::UnsealedBytes unsealed = folderCipher.unseal(*sealed);
        const std::string& plain = unsealed.plain;
        const runtime::WipeOnExit wipePlain(unsealed.plain);
        if (!signature)
            findings.push_back({file.signature.string(), "нет файла подписи: журнал не проверен."});
        else if (!signatureStands(dir / files::Sh, file, signatureBytes(unsealed.signature)))
            findings.push_back(
                {file.sealed.string(),
                 "не совпадает со своей подписью " + file.signature.string() +
                     ": ключ заменён или файл повреждён, текст может быть искажён."});
        return serviceTextLines(plain);
    } catch (const FileProblem& problem) {
        throw toolError(problem);
    }
}

std::vector<FolderFinding> SealedFolder::resetAdminPassword(const std::string& password,
                                                            runtime::Clock& clock)
{
    std::vector<FolderFinding> findings;
    try {
        requireAtRest(kJournalFile);
        requireAtRest(kWarnFile);
        const ServiceFile& journalFile = kServiceFiles[kJournalFile];
        const ServiceFile& warnFile = kServiceFiles[kWarnFile];
        requireReplaceable(m_dir, {&warnFile, &journalFile});
        const ServiceCipher folderCipher(key());

        const auto sealedFile = [&](const ServiceFile& file) {
            std::optional<std::string> sealed = readServiceFile(at(file.sealed), file.sealed);
            if (!sealed)
                throw FileProblem{file.sealed.string(), "нет запечатанного файла."};
            if (sealed->size() % cipher::kBlockSize != 0)
                throw FileProblem{file.sealed.string(), notWholeBlocks()};
            return std::move(*sealed);
        };
        std::string journalSealed = sealedFile(journalFile);
        std::string warnSealed = sealedFile(warnFile);

        cipher::UnsealedBytes journalUnsealed = folderCipher.unseal(journalSealed);
        std::string& journalPlain = journalUnsealed.plain;
        const runtime::WipeOnExit wipeJournalPlain(journalPlain);
        std::string rebuilt = rebuiltJournal(journalPlain);
        const runtime::WipeOnExit wipeRebuilt(rebuilt);
        // As start-up checks it: the stored signature, or the pending one of a change that was
        // cut off half-way; any other entry under the name is a mismatch.
        const bool signatureMatches =
            signatureStands(at(files::Sh), journalFile, folderCipher.signatureOf(rebuilt));
        Journal journal;
        try {
            requireLoadableJournal(journal, rebuilt);
            journal.login(kAdminSlot);
        } catch (const runtime::RuntimeError& e) {
            throw FileProblem{journalFile.sealed.string(),
                              std::string("не расшифровывается ключом папки в регистрационный "
                                          "журнал (") +
                                  e.what() + "); ничего не изменено."};
        }

        cipher::UnsealedBytes warnUnsealed = folderCipher.unseal(warnSealed);
        std::string& warnPlain = warnUnsealed.plain;
        const runtime::WipeOnExit wipeWarnPlain(warnPlain);
        std::vector<std::string> log = serviceTextLines(warnPlain);
        if (!signatureMatches) {
            log.push_back(runtime::dateTimeToStr(clock.now()) +
                          warningText(Warning::SignatureMismatch));
            findings.push_back({journalFile.sealed.string(),
                                "журнал не совпадал с сохранённой подписью " +
                                    journalFile.signature.string() +
                                    ": в журнал предупреждений записано, как это делает "
                                    "оболочка при запуске."});
        }
        journal.setPassword(kAdminSlot, password);
        std::string journalText = journal.text();
        const runtime::WipeOnExit wipeJournalText(journalText);

        // Each sealed file goes in place through the steps of the shell's own save: its pending
        // signature first, then the file, then the signature. A log that must record a journal
        // that did not match is put in place first, so the change is on record before the journal
        // that hides it; the line of the reset only once the new journal stands.
        const auto putSealed = [&](const ServiceFile& file, std::string_view plain) {
            cipher::SealedBytes sealed = folderCipher.seal(plain);
            putInPlaceSigned(at(files::Sh), file, at(file.sealed), sealed.bytes,
                             signatureBytes(sealed.sealing.signature));
        };
        const auto putLog = [&] {
            std::string logText = joinedLines(log);
            const runtime::WipeOnExit wipeLogText(logText);
            putSealed(kServiceFiles[kWarnFile], logText);
        };
        if (!signatureMatches)
            putLog();
        putSealed(journalFile, journalText);
        log.push_back(runtime::dateTimeToStr(clock.now()) + warningText(Warning::AdminReset));
        putLog();
        runtime::syncFolder(at(files::Sh));
    } catch (const FileProblem& problem) {
        throw toolError(problem);
    }
    return findings;
}

} // namespace varnel
