// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the service folder: the move between its at-rest form (sealed files)
// and its working form (plain files) and back.

#include "shell/Shell.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "FolderTexts.h"
#include "Rules.h"
#include "ServiceFolder.h"
#include "StartFolder.h"
#include "Steps.h"
#include "Warnings.h"
#include "cipher/Filler.h"
#include "runtime/BinaryFile.h"
#include "runtime/Clock.h"
#include "runtime/Convert.h"
#include "runtime/DateTime.h"
#include "runtime/DurableFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/FolderAttributes.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
#include "runtime/ScratchFile.h"
#include "runtime/Wipe.h"

namespace varnel {

namespace {

namespace fs = std::filesystem;

// Added below the error of a shutdown that failed.
constexpr std::string_view kShutdownUndone =
    "Работа оболочки не завершена: она продолжает работать, служебные файлы не запечатаны, папки "
    "скрыты, как были.";

// What a start-up that could not hide the folders says after the reason.
std::string foldersLeftInSight()
{
    std::string names = files::Sh.string();
    for (const char* folder : kWorkingFolders)
        names += std::string(", ") + folder;
    return "Папки " + names +
           " не скрыты: файловый менеджер показывает их. Оболочка работает дальше.";
}

// The service folder is the shell's own, and its lock held: whatever stands under a service
// file's name is replaced by the rename, never written through, and never stops a seal.
const runtime::FileReplacement::Options kOwnName{.replaceAnyEntry = true};

bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// A FIFO, a device or a folder where a service file is read would hang the start or give
// nonsense, and a link would read a file from outside the service folder in place of its own:
// each is refused before it is opened. A missing file is left to the open, which reports it.
void requireRegularIfPresent(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw runtime::fileAccessDenied();
}

// The shell's service files are its own texts, and every one ends with a line end. Unsealed at
// start-up (the trim cuts nothing there), a file keeps its 1 to 7 filler bytes behind its last
// line end, or, when it was a multiple of 8 bytes long, comes back without that line end. Either
// way the file is put back to its text ending in one line end, so the next line appended begins a
// line of its own. Changed in place: the sealed form is still there should this be cut off (the
// unsealed file is a new one of this run's). A file taken over has no filler (`dropFiller`
// false): a last line that a crash cut off only gets its line end.
void endWithLineEnd(const fs::path& path, bool dropFiller = true)
{
    runtime::BinaryFile file = runtime::BinaryFile::openUpdate(path);
    const std::uint64_t size = file.size();
    // The filler lies within the last block.
    char tail[cipher::kBlockSize];
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof tail));
    if (file.readAt(tail, window, size - window) != window)
        throw runtime::ioErrorFromErrno(EIO);
    const std::string_view last(tail, window);
    const std::size_t lineEnd = last.rfind('\n');
    // What follows the last line end within the window; the whole window when there is none.
    const std::string_view after =
        lineEnd == std::string_view::npos ? last : last.substr(lineEnd + 1);
    // A window without a line end is a last line of 8 bytes or more: never the filler.
    const bool fillerOnly = dropFiller && isFillerLine(after);
    if (after.empty()) {
        // Already ends with its line end (or is empty).
    } else if (fillerOnly) {
        file.truncate(size - after.size());
    } else if (file.writeAt("\r\n", 2, size) != 2) {
        throw runtime::diskFull();
    }
    file.close();
}

// Replaces a plain file that has more than one name by a copy of its own, renamed into place.
void ownCopy(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink <= 1)
        return;
    runtime::FileReplacement copy(path, kOwnName);
    runtime::BinaryFile in = runtime::BinaryFile::openRead(path);
    runtime::BinaryFile out = runtime::BinaryFile::create(copy.path());
    char chunk[1 << 16];
    for (std::size_t got; (got = in.read(chunk, sizeof chunk)) > 0;)
        out.writeAll(chunk, got);
    in.close();
    out.close();
    copy.commit();
}

} // namespace

void Shell::requirePreparedFolder() const
{
    const ServiceFolderEntry entry = serviceFolderEntry(m_services.root);
    if (entry == ServiceFolderEntry::Folder)
        return;
    if (entry == ServiceFolderEntry::Link) {
        runtime::InOutError error = runtime::fileAccessDenied();
        error.setWhere(symlinkedServiceFolderText(at(files::Sh)));
        throw error;
    }
    runtime::InOutError error = runtime::fileNotFound();
    error.setWhere(notPreparedText(knownFolder(m_services.root).string()));
    throw error;
}

void Shell::FormCreate()
{
    requirePreparedFolder();

    // One run per folder, from before the first file is touched until shutdown has finished: a
    // live run's plain files must never be taken for those of a killed one. The lock is held on
    // the service folder itself, which no one can delete from under it while it holds files.
    m_startRefused = false;
    if (!m_lock.locked() &&
        m_lock.tryLockFolder(at(files::Sh), static_cast<int>(FolderHolder::Shell)) ==
            runtime::FolderLock::Outcome::HeldElsewhere) {
        m_startRefused = true;
        m_services.messages.showMessage(startRefusedText(folderHolder(at(files::Sh))));
        return;
    }

    // Replacements and scratch files that a crash interrupted are never the only copy of
    // anything: a cut-off unsealing still has its sealed file, a cut-off sealing its plain one.
    runtime::FileReplacement::removeLeftovers(serviceFolder(),
                                              runtime::FileReplacement::Sharing::Owned);

    m_state.AdminKey = runtime::inStep(files::Key, steps::kReadKey, [&] { return readKeyFile(); });
    const std::array<bool, 3> takenOver = unsealServiceFiles();
    const bool recovered = std::find(takenOver.begin(), takenOver.end(), true) != takenOver.end();

    m_state.WarnLog = runtime::inStep(files::Warn, steps::kOpenWarn, [&] {
        // A log that a crash cut off inside its last line: the next line starts a line of its own.
        if (takenOver[kWarnFile])
            endWithLineEnd(at(files::Warn), false);
        return runtime::LogWriter::append(at(files::Warn));
    });

    runtime::inStep(files::Journal, steps::kRebuildJournal, [&] { rebuildJournal(); });
    m_state.JournalPath = files::Journal;
    runtime::inStep(files::Journal, steps::kLoadJournal,
                    [&] { m_state.XMLDocument1.load(at(m_state.JournalPath)); });

    // The sealed forms go only once the plain forms are safely on the disk.
    for (const ServiceFile& file : kServiceFiles)
        runtime::inStep(file.plain, steps::kSyncFile, [&] { runtime::syncFile(at(file.plain)); });
    for (const int index : {kQuestFile, kWarnFile, kJournalFile})
        runtime::removeQuietly(at(kServiceFiles[index].sealed));
    runtime::syncFolder(serviceFolder());
    m_plainInRun.fill(true);

    runtime::inStep(files::JournalSignature, steps::kCheckSignature,
                    [&] { checkJournalSignature(); });
    if (recovered)
        warn(warningText(Warning::Recovered));

    rotateExpiredKey();

    m_state.QuestFile = files::Quest;
    // A list of hidden folders that cannot be read is the person's, and stays as it is: the run
    // goes on with the folders in sight, and says so once.
    std::optional<std::string> notHidden = runtime::setFolderHidden(at(files::Sh));
    for (const char* folder : kWorkingFolders) {
        std::optional<std::string> problem = runtime::setFolderHidden(at(folder));
        if (!notHidden)
            notHidden = std::move(problem);
    }
    m_state.WrongAnswers.fill(0);
    if (notHidden)
        m_services.messages.showMessage(*notHidden + " " + foldersLeftInSight());
}

std::int64_t Shell::readKeyFile() const
{
    StoredKey stored = readStoredKey(at(files::Key));
    using Outcome = runtime::WholeFile::Outcome;
    switch (stored.outcome) {
    case Outcome::Read:
    case Outcome::TooLarge:
        break;
    case Outcome::Missing:
        throw runtime::ioErrorFromErrno(ENOENT);
    case Outcome::Link:
    case Outcome::NotRegular:
        // A link would read a key from outside the service folder; a FIFO would hang the start.
        throw runtime::fileAccessDenied();
    case Outcome::OpenFailed:
    case Outcome::ReadFailed:
        throw runtime::ioErrorFromErrno(stored.error);
    }
    // The error names the key file: its content is the key, and no box ever shows it.
    if (!stored.key)
        throw runtime::notValidInteger(files::Key.string());
    const std::int64_t key = *stored.key;
    runtime::secureWipe(&*stored.key, sizeof *stored.key);
    return key;
}

std::array<bool, 3> Shell::unsealServiceFiles()
{
    std::array<bool, 3> takenOver{};
    // A link, a folder or a FIFO where a plain file goes is refused before anything is written:
    // no plain text ever goes through a link, and the entry is left as it is.
    for (const ServiceFile& file : kServiceFiles) {
        if (plainEntryBlocked(serviceFolder(), file)) {
            runtime::InOutError error = runtime::fileAccessDenied();
            error.setWhere(runtime::stepLine(file.plain, file.unsealStep));
            throw error;
        }
    }
    for (int index = 0; index < 3; ++index) {
        const ServiceFile& file = kServiceFiles[index];
        if (leftInWorkingForm(serviceFolder(), file)) {
            // A run that did not shut down left the plain form: it is the latest there is. Shared
            // with a name elsewhere (a hard link), it becomes a file of the run's own first, so
            // that nothing this run writes reaches the other name.
            takenOver[index] = true;
            runtime::inStep(file.plain, file.unsealStep, [&] { ownCopy(at(file.plain)); });
        } else {
            // Should this fail half-way, the sealed form is still whole: a stale plain copy goes,
            // so that no piece of the plain text stays beside it.
            const runtime::OnFailure removePart([&] {
                std::error_code ec;
                if (fs::is_regular_file(fs::symlink_status(at(file.plain), ec)))
                    runtime::removeQuietly(at(file.plain));
            });
            runtime::inStep(file.sealed, file.unsealStep, [&] {
                requireRegularIfPresent(at(file.sealed));
                // Unsealed into a new file that is renamed into place: whatever stood under the
                // plain name (a hard link to a file elsewhere) is never written through.
                runtime::FileReplacement unsealed(at(file.plain), kOwnName);
                DeShifr(at(file.sealed), unsealed.path());
                endWithLineEnd(unsealed.path());
                unsealed.commit();
            });
        }
        // An unsealed file is only a copy until start-up deletes its sealed form; a file taken
        // over is the only form there is.
        m_plainInRun[index] = takenOver[index];
    }
    return takenOver;
}

void Shell::rebuildJournal()
{
    // Drops what follows the journal's body, such as the filler that the unsealing left behind
    // the last line. Written beside and renamed over, so the journal is never missing.
    const fs::path journalPath = at(files::Journal);
    std::string text;
    {
        runtime::TextReader journal = runtime::TextReader::open(journalPath);
        text = rebuiltJournal([&] { return journal.readLine(); });
        journal.close();
    }
    const runtime::WipeOnExit wipeText(text);
    runtime::replaceFile(journalPath, text, kOwnName);
}

void Shell::checkJournalSignature()
{
    const fs::path stored = at(files::JournalSignature);
    // A stored signature that is not there as one (storedSignature) is one that does not match:
    // start-up goes on, and the mismatch is logged, rather than a fresh signature accepting
    // whatever is there. A run keeps its journal's signature beside it to the end, so a plain
    // journal found without one was not left by a run that died.
    const std::optional<std::string> before = storedSignature(stored);
    std::string after;
    {
        const runtime::ScratchFile sealedCopy(serviceFolder());
        after = signatureBytes(Shifr(at(files::Journal), sealedCopy.path()).signature);
    }
    // A run or a command killed while it put a changed journal in place leaves the changed
    // journal with the pending signature.
    const bool matches = (before && *before == after) ||
                         signatureStands(serviceFolder(), kServiceFiles[kJournalFile], after);
    // Logged before anything is put in place, so that no failure there can hide it.
    if (!matches)
        warn(warningText(Warning::SignatureMismatch));
    // The fresh signature replaces the stored one whole, so a crash here leaves the stored one;
    // it is the stored signature of the run.
    runtime::replaceFile(stored, after, kOwnName);
    // What a change killed half-way left pending is done with: the stored signatures are those
    // of the files of this run.
    for (const ServiceFile& file : kServiceFiles)
        runtime::removeQuietly(at(file.pending));
    runtime::syncFolder(serviceFolder());
}

void Shell::saveJournal()
{
    runtime::inStep(files::Journal, steps::kSaveJournal, [&] {
        const fs::path journal = at(m_state.JournalPath);
        if (m_state.JournalPath != files::Journal) {
            m_state.XMLDocument1.save(journal);
            return;
        }
        // The changed journal is signed before it replaces the old one, and its signature stands
        // as the pending one until then: whenever the run dies, one of the two signatures in the
        // folder is that of the journal there.
        std::string text = m_state.XMLDocument1.text();
        const runtime::WipeOnExit wipeText(text);
        const cipher::Sealing sealing = ShifrText(text);
        putInPlaceSigned(serviceFolder(), kServiceFiles[kJournalFile], journal, text,
                         signatureBytes(sealing.signature), kOwnName);
    });
}

void Shell::rotateExpiredKey()
{
    const runtime::DateTime expiry = runtime::inStep(files::Journal, steps::kKeyExpiry, [&] {
        return runtime::strToDateTime(m_state.XMLDocument1.keyExpiry(kAdminSlot));
    });
    if (!(m_services.clock.now() > expiry))
        return;

    m_services.random.reseed();
    std::string digits = m_services.newKeyDigits();
    std::int64_t newKey = 0;
    {
        const runtime::WipeOnExit wipeDigits(digits);
        if (!runtime::isDigitKey(digits))
            throw runtime::badNewAdminKey();
        newKey = runtime::strToInt64(digits);
        std::string keyText = keyFileText(digits);
        const runtime::WipeOnExit wipeKeyText(keyText);
        // The journal's signature under the new key stands as the pending one before the key is
        // replaced, so that a run killed between the two still leaves a matching signature.
        // A sealing under a key other than AdminKey leaves PadCount as it is.
        const std::string signature = runtime::inStep(files::Journal, steps::kSaveJournal, [&] {
            return signatureBytes(ServiceCipher(newKey).sealingOf(at(files::Journal)).signature);
        });
        runtime::inStep(files::Key, steps::kWriteKey, [&] {
            putInPlaceSigned(serviceFolder(), kServiceFiles[kJournalFile], at(files::Key), keyText,
                             signature, kOwnName);
        });
    }
    // From here the key file holds the new key: whatever fails next, shutdown must seal under it.
    m_state.AdminKey = newKey;
    m_state.AdminKey = runtime::inStep(files::Key, steps::kReadKey, [&] { return readKeyFile(); });

    m_state.XMLDocument1.setKeyExpiry(
        kAdminSlot, runtime::dateTimeToStr(m_services.clock.now() + kKeyLifeDays));
    saveJournal();
    warn(warningText(Warning::KeyChanged));
}

void Shell::FormClose()
{
    // A run that never held the folder (a second start, a missing service folder) leaves it alone.
    if (!m_lock.locked())
        return;
    // The folders as the run leaves them, so that a shutdown that fails puts them back so.
    std::array<fs::path, kWorkingFolders.size() + 1> folders;
    folders[0] = at(files::Sh);
    for (std::size_t i = 0; i < kWorkingFolders.size(); ++i)
        folders[i + 1] = at(kWorkingFolders[i]);
    std::array<bool, kWorkingFolders.size() + 1> wasHidden{};
    for (std::size_t i = 0; i < folders.size(); ++i)
        wasHidden[i] = runtime::isFolderHidden(folders[i]);
    for (const char* folder : kWorkingFolders)
        runtime::setFolderNormal(at(folder));
    runtime::setFolderNormal(at(files::Sh));

    const bool logWasOpen = m_state.WarnLog.isOpen();
    // The sealed forms that this shutdown has put in place.
    std::vector<fs::path> sealedNow;
    try {
        // On failure the window stays open and the run goes on as it was: in its working form
        // (the sealed forms this shutdown made go again, so that a run killed later is taken over
        // from its latest plain files), its log open, its folders hidden as before.
        const runtime::OnFailure putBack([&] {
            for (const fs::path& sealed : sealedNow)
                runtime::removeQuietly(sealed);
            runtime::syncFolder(serviceFolder());
            for (std::size_t i = 0; i < folders.size(); ++i)
                if (wasHidden[i])
                    runtime::setFolderHidden(folders[i]);
            if (logWasOpen && !m_state.WarnLog.isOpen())
                m_state.WarnLog = runtime::LogWriter::append(at(files::Warn));
        });
        // The journal first, while the log is open: a journal that someone changed behind the
        // run's back gets its line in the log sealed now.
        runtime::inStep(kServiceFiles[kJournalFile].plain, kServiceFiles[kJournalFile].sealStep,
                        [&] { sealServiceFile(kJournalFile, sealedNow); });
        if (logWasOpen)
            runtime::inStep(files::Warn, steps::kCloseWarn, [&] { m_state.WarnLog.close(); });
        for (const int index : {kQuestFile, kWarnFile})
            runtime::inStep(kServiceFiles[index].plain, kServiceFiles[index].sealStep,
                            [&] { sealServiceFile(index, sealedNow); });
    } catch (runtime::RuntimeError& e) {
        e.addWhere(std::string(kShutdownUndone));
        throw;
    }

    // Every sealed form is complete and on the disk: only now may the plain forms go. After a
    // start-up that stopped before it deleted the sealed forms, the plain files are mere copies
    // of them that nothing in the run could change (no journal was loaded): they go unsealed, so
    // the folder is as it was and the journal's signature still matches it.
    for (const int index : {kQuestFile, kWarnFile, kJournalFile}) {
        const ServiceFile& file = kServiceFiles[index];
        // A link in place of the plain file is the person's, not a copy of ours.
        std::error_code ec;
        const bool ownFile = fs::is_regular_file(fs::symlink_status(at(file.plain), ec));
        if (ownFile && (m_plainInRun[index] || present(at(file.sealed))))
            runtime::removeQuietly(at(file.plain));
    }
    runtime::syncFolder(serviceFolder());
    m_plainInRun.fill(false);
    runtime::secureWipe(&m_state.AdminKey, sizeof m_state.AdminKey);
    // Shutdown has finished: the folder is at rest and free for the next run.
    m_lock.release();
}

void Shell::sealServiceFile(int index, std::vector<fs::path>& sealedNow)
{
    const ServiceFile& file = kServiceFiles[index];
    const fs::path plain = at(file.plain);
    // Only what this run unsealed or took over, and under the key it was read with.
    if (!m_plainInRun[index] || !present(plain))
        return;
    runtime::FileReplacement sealedNew(at(file.sealed), kOwnName);
    const std::string signature = signatureBytes(Shifr(plain, sealedNew.path()).signature);
    // Every save of the run puts the journal's signature beside it: a journal on disk that does
    // not match it was changed behind the run's back, and is logged as start-up logs one, before
    // the sealing makes it the journal of the next run.
    if (index == kJournalFile) {
        const std::optional<std::string> saved = storedSignature(at(file.signature));
        if (!saved || *saved != signature)
            warn(warningText(Warning::SignatureMismatch));
    }
    // A sealed file never stands without a signature it was sealed with beside it.
    putInPlaceSigned(serviceFolder(), file, sealedNew, signature);
    sealedNow.push_back(at(file.sealed));
}

cipher::Sealing Shell::Shifr(const fs::path& plain, const fs::path& sealed)
{
    const cipher::Sealing sealing = ServiceCipher(m_state.AdminKey).seal(plain, sealed);
    m_state.PadCount = sealing.padCount;
    return sealing;
}

cipher::Sealing Shell::ShifrText(std::string_view plain)
{
    const cipher::Sealing sealing = ServiceCipher(m_state.AdminKey).seal(plain).sealing;
    m_state.PadCount = sealing.padCount;
    return sealing;
}

void Shell::DeShifr(const fs::path& sealed, const fs::path& plain)
{
    ServiceCipher(m_state.AdminKey).unseal(sealed, plain, m_state.PadCount);
}

} // namespace varnel
