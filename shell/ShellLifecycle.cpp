// Start-up and shutdown of the service folder: the move between its at-rest form (sealed files)
// and its working form (plain files) and back.

#include "shell/Shell.h"

#include <algorithm>
#include <vector>

#include "Provisioning.h"
#include "Steps.h"
#include "runtime/BinaryFile.h"
#include "runtime/Convert.h"
#include "runtime/DateTime.h"
#include "runtime/DurableFile.h"
#include "runtime/FolderAttributes.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace varnel {

namespace {

namespace fs = std::filesystem;

struct ServiceFile {
    const fs::path& plain;
    const fs::path& sealed;
    const fs::path& signature;
    const char* unsealStep;
    const char* sealStep;
};

enum { kJournalFile = 0, kQuestFile = 1, kWarnFile = 2 };

// In the order of unsealing and sealing.
const ServiceFile kServiceFiles[3] = {
    {files::Journal, files::JournalSealed, files::JournalSignature, steps::kUnsealJournal,
     steps::kSealJournal},
    {files::Quest, files::QuestSealed, files::QuestSignature, steps::kUnsealQuest,
     steps::kSealQuest},
    {files::Warn, files::WarnSealed, files::WarnSignature, steps::kUnsealWarn, steps::kSealWarn},
};

constexpr int kRebuiltLines = 30;
constexpr int kKeyDays = 10;
constexpr std::size_t kKeyDigits = 15;

constexpr std::string_view kSignatureMismatch = " Сигнатура регистрационного журнала не совпала! ";
constexpr std::string_view kKeyChanged =
    " Срок действия администраторского ключа шифрования истек, ключ изменен ";
constexpr std::string_view kRecovered =
    " Служебные файлы восстановлены после незавершённого сеанса работы ";

bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// The content of a signature file; a short file gives what it holds, and so never matches.
std::string readSignature(const fs::path& path)
{
    runtime::BinaryFile file = runtime::BinaryFile::openRead(path);
    std::string bytes(8, '\0');
    bytes.resize(file.read(bytes.data(), bytes.size()));
    file.close();
    return bytes;
}

// An unsealing that was cut off leaves its trim copy "<plain>.trim-XXXXXX" beside the plain file;
// the sealed file it came from is still there.
void removeTrimLeftovers(const fs::path& folder)
{
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const ServiceFile& file : kServiceFiles)
            if (name.starts_with(file.plain.filename().string() + ".trim-"))
                leftovers.push_back(it->path());
    }
    for (const fs::path& path : leftovers)
        runtime::removeQuietly(path);
}

std::uintmax_t sizeOf(const fs::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? static_cast<std::uintmax_t>(-1) : size;
}

std::uintmax_t roundedToBlocks(std::uintmax_t size)
{
    return (size + 7) / 8 * 8;
}

bool isKeyText(const std::string& digits)
{
    return digits.size() == kKeyDigits &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '8'; });
}

} // namespace

void Shell::requirePreparedFolder() const
{
    std::error_code ec;
    if (fs::is_directory(at(files::Sh), ec))
        return;
    fs::path folder = fs::absolute(m_services.root, ec).lexically_normal();
    if (folder.has_parent_path() && folder.filename().empty())
        folder = folder.parent_path();
    const std::string name = folder.string();
    runtime::InOutError error = runtime::fileNotFound();
    error.setWhere("Папка " + name + " не подготовлена для работы оболочки: в ней нет папки Sh. " +
                   "Подготовьте её командой: varnel-init " + shellQuoted(name));
    throw error;
}

void Shell::FormCreate()
{
    requirePreparedFolder();

    // Replacements that a crash interrupted are never the only copy of anything.
    for (const ServiceFile& file : kServiceFiles) {
        runtime::removeQuietly(runtime::pendingName(at(file.sealed)));
        runtime::removeQuietly(runtime::pendingName(at(file.signature)));
        runtime::removeQuietly(runtime::pendingName(at(file.plain)));
    }
    runtime::removeQuietly(runtime::pendingName(at(files::Key)));
    removeTrimLeftovers(at(files::Sh));

    m_state.AdminKey = runtime::inStep(files::Key, steps::kReadKey, [&] { return readKeyFile(); });
    const std::array<bool, 3> takenOver = unsealServiceFiles();
    const bool recovered = std::find(takenOver.begin(), takenOver.end(), true) != takenOver.end();

    m_state.WarnLog = runtime::inStep(files::Warn, steps::kOpenWarn,
                                      [&] { return runtime::TextWriter::append(at(files::Warn)); });

    runtime::inStep(files::Journal, steps::kRebuildJournal, [&] { rebuildJournal(); });
    m_state.JournalPath = files::Journal;
    runtime::inStep(files::Journal, steps::kLoadJournal,
                    [&] { m_state.XMLDocument1.load(at(m_state.JournalPath)); });

    // The sealed forms go only once the plain forms are safely on the disk.
    for (const ServiceFile& file : kServiceFiles)
        runtime::inStep(file.plain, steps::kSyncFile, [&] { runtime::syncFile(at(file.plain)); });
    for (const int index : {kQuestFile, kWarnFile, kJournalFile})
        runtime::removeQuietly(at(kServiceFiles[index].sealed));
    runtime::syncFolder(at(files::Sh));
    m_plainInRun.fill(true);

    runtime::inStep(files::JournalSignature, steps::kCheckSignature,
                    [&] { checkJournalSignature(takenOver[kJournalFile]); });
    if (recovered)
        warn(kRecovered);

    rotateExpiredKey();

    m_state.QuestFile = files::Quest;
    runtime::setFolderHidden(at(files::Sh));
    for (const char* folder : files::WorkingFolders)
        runtime::setFolderHidden(at(folder));
    m_state.WrongAnswers.fill(0);
}

std::int64_t Shell::readKeyFile() const
{
    runtime::TextReader reader = runtime::TextReader::open(at(files::Key));
    std::string line = reader.readLine();
    reader.close();
    std::int64_t key = 0;
    try {
        key = runtime::strToInt64(line);
    } catch (...) {
        runtime::secureWipe(line);
        throw;
    }
    runtime::secureWipe(line);
    return key;
}

std::array<bool, 3> Shell::unsealServiceFiles()
{
    std::array<bool, 3> takenOver{};
    for (int index = 0; index < 3; ++index) {
        const ServiceFile& file = kServiceFiles[index];
        if (!present(at(file.sealed)) && present(at(file.plain))) {
            // A run that did not shut down left the plain form: it is the latest there is.
            takenOver[index] = true;
        } else {
            // Should this fail half-way, the sealed form is still whole: the part written goes,
            // so that no piece of the plain text stays beside it.
            try {
                runtime::inStep(file.sealed, file.unsealStep,
                                [&] { m_sealer.DeShifr(at(file.sealed), at(file.plain)); });
            } catch (...) {
                runtime::removeQuietly(at(file.plain));
                throw;
            }
        }
        // An unsealed file is only a copy until start-up deletes its sealed form; a file taken
        // over is the only form there is.
        m_plainInRun[index] = takenOver[index];
    }
    return takenOver;
}

void Shell::rebuildJournal()
{
    // Thirty lines of the unsealed journal and a closing root tag: drops the filler that the
    // unsealing left behind the last line. Written beside and renamed over, so the journal is
    // never missing.
    const fs::path journalPath = at(files::Journal);
    const fs::path tempPath = at(files::Temp);
    try {
        runtime::TextReader journal = runtime::TextReader::open(journalPath);
        runtime::TextWriter temp = runtime::TextWriter::create(tempPath);
        for (int line = 0; line < kRebuiltLines; ++line)
            temp.writeLine(journal.readLine());
        temp.writeLine("</Journals>");
        journal.close();
        temp.close();
        runtime::syncFile(tempPath);
        runtime::renameOver(tempPath, journalPath);
    } catch (...) {
        runtime::removeQuietly(tempPath);
        throw;
    }
}

bool Shell::checkJournalSignature(bool storedMayBeMissing)
{
    const fs::path stored = at(files::JournalSignature);
    if (storedMayBeMissing && !present(stored))
        return false;
    const std::string before = readSignature(stored);
    // The fresh signature goes beside the stored one, so a crash here leaves the stored one whole.
    const fs::path fresh = runtime::pendingName(stored);
    const fs::path tempPath = at(files::Temp);
    std::string after;
    try {
        m_sealer.Shifr(at(files::Journal), tempPath, fresh);
        after = readSignature(fresh);
    } catch (...) {
        runtime::removeQuietly(tempPath);
        runtime::removeQuietly(fresh);
        throw;
    }
    runtime::removeQuietly(tempPath);
    runtime::removeQuietly(fresh);
    runtime::removeQuietly(stored);
    if (before != after)
        warn(kSignatureMismatch);
    return true;
}

void Shell::rotateExpiredKey()
{
    const runtime::DateTime expiry = runtime::inStep(files::Journal, steps::kKeyExpiry, [&] {
        return runtime::strToDateTime(m_state.XMLDocument1.attr({kUserList, kAdminSlot}, "date_k"));
    });
    if (!(m_services.clock.now() > expiry))
        return;

    m_services.random.reseed();
    std::string line = m_services.newKeyDigits();
    if (!isKeyText(line)) {
        runtime::secureWipe(line);
        throw runtime::RuntimeError("The new administrator key is not 15 digits from 0 to 8");
    }
    const std::int64_t newKey = runtime::strToInt64(line);
    line += "\r\n";
    try {
        runtime::inStep(files::Key, steps::kWriteKey,
                        [&] { runtime::replaceFile(at(files::Key), line); });
    } catch (...) {
        runtime::secureWipe(line);
        throw;
    }
    runtime::secureWipe(line);
    // From here the key file holds the new key: whatever fails next, shutdown must seal under it.
    m_state.AdminKey = newKey;
    m_state.AdminKey = runtime::inStep(files::Key, steps::kReadKey, [&] { return readKeyFile(); });

    m_state.XMLDocument1.setAttr({kUserList, kAdminSlot}, "date_k",
                                 runtime::dateTimeToStr(m_services.clock.now() + kKeyDays));
    saveJournal();
    warn(kKeyChanged);
}

void Shell::FormClose()
{
    for (const char* folder : files::WorkingFolders)
        runtime::setFolderNormal(at(folder));
    runtime::setFolderNormal(at(files::Sh));

    const bool logWasOpen = m_state.WarnLog.isOpen();
    if (logWasOpen)
        runtime::inStep(files::Warn, steps::kCloseWarn, [&] { m_state.WarnLog.close(); });

    try {
        for (int index = 0; index < 3; ++index)
            runtime::inStep(kServiceFiles[index].plain, kServiceFiles[index].sealStep,
                            [&] { sealServiceFile(index); });
    } catch (...) {
        // The window stays open and the run goes on: its events still write to the log.
        if (logWasOpen) {
            try {
                m_state.WarnLog = runtime::TextWriter::append(at(files::Warn));
            } catch (...) {
            }
        }
        throw;
    }

    // Every sealed form is complete and on the disk: only now may the plain forms go. After a
    // start-up that stopped before it deleted the sealed forms, the plain files are mere copies
    // of them that nothing in the run could change (no journal was loaded): they go unsealed, so
    // the folder is as it was and the journal's signature still matches it.
    for (const int index : {kQuestFile, kWarnFile, kJournalFile}) {
        const ServiceFile& file = kServiceFiles[index];
        if (m_plainInRun[index] || present(at(file.sealed)))
            runtime::removeQuietly(at(file.plain));
    }
    runtime::syncFolder(at(files::Sh));
    m_plainInRun.fill(false);
    runtime::secureWipe(&m_state.AdminKey, sizeof m_state.AdminKey);
}

void Shell::sealServiceFile(int index)
{
    const ServiceFile& file = kServiceFiles[index];
    const fs::path plain = at(file.plain);
    // Only what this run unsealed or took over, and under the key it was read with.
    if (!m_plainInRun[index] || !present(plain))
        return;
    const fs::path sealedNew = runtime::pendingName(at(file.sealed));
    const fs::path signatureNew = runtime::pendingName(at(file.signature));
    try {
        m_sealer.Shifr(plain, sealedNew, signatureNew);
        // A write that the system cut short ends sealing without an error: such a sealed file
        // must not replace the last good one.
        if (sizeOf(sealedNew) != roundedToBlocks(sizeOf(plain)))
            throw runtime::diskFull();
        runtime::syncFile(sealedNew);
        runtime::syncFile(signatureNew);
        // The signature first: a sealed journal never stands without the signature it was sealed
        // with.
        runtime::renameOver(signatureNew, at(file.signature));
        runtime::renameOver(sealedNew, at(file.sealed));
    } catch (...) {
        runtime::removeQuietly(sealedNew);
        runtime::removeQuietly(signatureNew);
        throw;
    }
}

} // namespace varnel
