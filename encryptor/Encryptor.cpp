// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/Encryptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cipher/Filler.h"
#include "cipher/TextMode.h"
#include "encryptor/SignalCleanup.h"
#include "encryptor/TextCheck.h"
#include "encryptor/WindowTexts.h"
#include "runtime/BinaryFile.h"
#include "runtime/Convert.h"
#include "runtime/FileReplacement.h"
#include "runtime/Messages.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
#include "runtime/SettingsFile.h"
#include "runtime/Wipe.h"

namespace tessik {

namespace {

void wipeKey(std::int64_t& key) noexcept
{
    runtime::secureWipe(&key, sizeof key);
}

// True when both names lead to one file on disk (also through links or another spelling).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    if (!std::filesystem::exists(b, ec))
        return false;
    return std::filesystem::equivalent(a, b, ec);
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

// True for a name that stands for something other than a file to write: a FIFO, a device or a
// socket, or a symbolic link to anything that is not a regular file (a device, a FIFO, a folder).
// Replacing a link is no writing through it, but the person meant its target; a folder itself is
// refused as any name that cannot be replaced.
bool notAFileToReplace(const std::filesystem::path& path)
{
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode))
        return false;
    if (!S_ISLNK(entry.st_mode))
        return true;
    struct stat target {};
    // A dangling link is replaced by the new file like any name.
    return ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode);
}

// The work goes to a fresh file beside its target, without a name, and replaces the target only
// once it is complete: a failure, a cancel, a killed process or a signal never leaves half a file
// under the person's name, and an older file of that name stays whole until then. A replaced file
// keeps its permissions. The work file bears a name only for the moment of the commit (or all
// along on a file system without unnamed files); it is locked while it lives, so that the next
// run can tell one that a killed process left behind, and those go first, whatever target they
// were for. A signal removes that name at once.
class WorkFile {
public:
    explicit WorkFile(const std::filesystem::path& target)
        : m_file(make(target)), m_cleanup(m_file.pendingPath())
    {
    }
    runtime::BinaryFile open() { return m_file.open(); }
    void commit() { m_file.commit(); }

private:
    static runtime::FileReplacement make(const std::filesystem::path& target)
    {
        runtime::FileReplacement::removeLeftovers(target.parent_path(),
                                                  runtime::FileReplacement::Sharing::Shared);
        // A replaced regular file keeps its mode; a link's target lends none (the replacement
        // reads the mode of the name itself), so the file that replaces a link is a new one,
        // private to its owner.
        return runtime::FileReplacement(target, {.keepMode = true, .lock = true});
    }

    runtime::FileReplacement m_file;
    SignalCleanupEntry m_cleanup;
};

// A private file without a name for the length of a command, in the folder of temporary files:
// what standard input held, or the work that goes to standard output once it has passed its
// checks. Owner-only, and gone when the command ends however it ends.
class PrivateFile {
public:
    PrivateFile() : m_file(place(), {.lock = true}), m_cleanup(m_file.pendingPath()) {}
    runtime::BinaryFile open() { return m_file.open(); }

private:
    static std::filesystem::path place()
    {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            folder = "/tmp";
        // The name only says where the file is made; it is never given.
        return folder / ("tessik-" + std::to_string(::getpid()));
    }

    runtime::FileReplacement m_file;
    SignalCleanupEntry m_cleanup;
};

constexpr std::size_t kStreamChunk = std::size_t{64} * 1024;

// Copies standard input into `copy`, showing every piece to `check` when there is one. Checked.
void takeStandardInput(runtime::BinaryFile& copy, TextCheck* check)
{
    std::string chunk(kStreamChunk, '\0');
    const runtime::WipeOnExit wipeChunk(chunk);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw runtime::ioErrorFromErrno(errno);
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        if (check)
            check->feed(reinterpret_cast<const std::uint8_t*>(chunk.data()), n);
        copy.writeAll(chunk.data(), n);
    }
}

// Copies all of `file` from its start to standard output. Checked.
void giveStandardOutput(runtime::BinaryFile file)
{
    std::string chunk(kStreamChunk, '\0');
    const runtime::WipeOnExit wipeChunk(chunk);
    for (std::size_t n; (n = file.read(chunk.data(), chunk.size())) > 0;) {
        for (std::size_t done = 0; done < n;) {
            const ssize_t put = ::write(STDOUT_FILENO, chunk.data() + done, n - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw runtime::ioErrorFromErrno(put < 0 ? errno : EIO);
            done += static_cast<std::size_t>(put);
        }
    }
    file.close();
}

// Where the result goes: a work file that replaces the output, or, for standard output, a private
// file whose bytes go out only at the commit, once every check has passed.
class Output {
public:
    explicit Output(const std::filesystem::path& target)
    {
        if (target == kStandardStream)
            m_private.emplace();
        else
            m_work.emplace(target);
    }
    runtime::BinaryFile open() { return m_work ? m_work->open() : m_private->open(); }
    void commit()
    {
        if (m_work)
            m_work->commit();
        else
            giveStandardOutput(m_private->open());
    }

private:
    std::optional<WorkFile> m_work;
    std::optional<PrivateFile> m_private;
};

// A signature beside a sealed file, when there is one: exactly 8 bytes in a regular file, which
// may be reached through a link (reading it changes nothing).
enum class SignatureFound { Read, Missing, NotASignature };
SignatureFound readSignature(const std::filesystem::path& path, cipher::Block& signature)
{
    runtime::WholeFile whole =
        runtime::readWholeRegular(path, cipher::kBlockSize, {.followLinks = true});
    if (whole.outcome == runtime::WholeFile::Outcome::Missing)
        return SignatureFound::Missing;
    if (whole.outcome != runtime::WholeFile::Outcome::Read ||
        whole.bytes.size() != cipher::kBlockSize)
        return SignatureFound::NotASignature;
    std::copy(whole.bytes.begin(), whole.bytes.end(), signature.begin());
    return SignatureFound::Read;
}

// The signatures a decode of `input` compares its text with, in order: the file's own, then the
// folder's. A notice says when neither can be read.
struct StoredSignature {
    std::filesystem::path file;
    cipher::Block bytes{};
};
std::vector<StoredSignature> storedSignatures(const std::filesystem::path& input, EncryptorUi& ui)
{
    std::vector<StoredSignature> found;
    std::optional<std::filesystem::path> unreadable;
    for (const std::filesystem::path& file : signaturesBeside(input).inOrder()) {
        StoredSignature stored{file};
        switch (readSignature(file, stored.bytes)) {
        case SignatureFound::Read:
            found.push_back(stored);
            break;
        case SignatureFound::Missing:
            break;
        case SignatureFound::NotASignature:
            if (!unreadable)
                unreadable = file;
            break;
        }
    }
    if (found.empty())
        ui.notice(unreadable ? unreadableSignatureNotice(*unreadable) : noSignatureNotice(input));
    return found;
}

// How much of a sealed file's start is deciphered on its own to see whether it reads as text: the
// text a decode gives back ends at a 0x1A byte, so a wrong key can leave little of it to look at.
constexpr std::size_t kTextSample = 4096;

// Whether the first blocks of `input` deciphered under `key` read as the start of a text.
bool startReadsAsText(std::int64_t key, runtime::BinaryFile& input)
{
    std::string sealed(kTextSample, '\0');
    std::size_t got = 0;
    for (std::size_t n = 1; n > 0 && got < sealed.size(); got += n)
        n = input.readAt(sealed.data() + got, sealed.size() - got, got);
    sealed.resize(got - got % cipher::kBlockSize);
    cipher::UnsealedBytes start = cipher::unsealBytes(key, kEncryptorChain, sealed);
    const runtime::WipeOnExit wipeStart(start.plain);
    TextCheck check;
    check.feed(reinterpret_cast<const std::uint8_t*>(start.plain.data()), start.plain.size());
    return check.readsAsText(false);
}

// Whether the text a decode wrote to `file` (its work file, open at its start) reads as a text.
bool writtenReadsAsText(runtime::BinaryFile file)
{
    std::string chunk(std::size_t{64} * 1024, '\0');
    const runtime::WipeOnExit wipeChunk(chunk);
    TextCheck check;
    for (std::size_t n; (n = file.read(chunk.data(), chunk.size())) > 0;) {
        check.feed(reinterpret_cast<const std::uint8_t*>(chunk.data()), n);
        if (!check.readsAsText(false))
            break;
    }
    file.close();
    return check.readsAsText();
}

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

std::filesystem::path defaultKeySettingsFile()
{
    return runtime::settingsFileOf("tessik");
}

DefaultKey readDefaultKey(const std::filesystem::path& settingsFile)
{
    DefaultKey result;
    if (settingsFile.empty())
        return result;
    const runtime::Settings settings = runtime::readSettings(settingsFile);
    std::optional<std::string> text = settings.value(kDefaultKeySetting);
    if (!text)
        return result;
    bool valid = false;
    result.key = defaultKeyFromSetting(*text, &valid);
    runtime::secureWipe(*text);
    result.source = valid ? DefaultKey::Source::Setting : DefaultKey::Source::Malformed;
    return result;
}

std::string malformedDefaultKeyText(std::string_view settingsFile)
{
    return std::string("Запись ") + kDefaultKeySetting + " в файле настроек " +
           std::string(settingsFile) +
           " не является ключом (нужно целое число: десятичное или шестнадцатеричное, 0x… или "
           "$…).\nИспользуется ключ поставки, а он опубликован и известен всем. Задайте свой "
           "ключ в этой записи или в окне «Изменить ключ».";
}

std::optional<std::filesystem::path> ownSignatureFor(const std::filesystem::path& sealed)
{
    // Standard input and output have no file beside which it could lie.
    if (sealed == kStandardStream)
        return std::nullopt;
    const std::filesystem::path folder = sealed.parent_path();
    long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    if (sealed.filename().string().size() + std::strlen(kOwnSignatureEnding) >
        static_cast<std::size_t>(longest))
        return std::nullopt;
    std::filesystem::path own = sealed;
    own += kOwnSignatureEnding;
    return own;
}

SignatureFiles signaturesBeside(const std::filesystem::path& sealed)
{
    return {ownSignatureFor(sealed), sealed.parent_path() / kSignatureFileName};
}

std::vector<std::filesystem::path> SignatureFiles::inOrder() const
{
    std::vector<std::filesystem::path> files;
    if (own)
        files.push_back(*own);
    files.push_back(folder);
    return files;
}

std::string noSignatureNotice(const std::filesystem::path& input)
{
    const auto own = ownSignatureFor(input);
    if (input == kStandardStream)
        return std::string("Для стандартного ввода в текущей папке нет файла ") +
               kSignatureFileName + ": проверить ключ и целость нельзя.";
    return "Рядом с файлом " + runtime::shownPath(input).string() + " нет " +
           (own ? "ни его подписи " + own->filename().string() + ", ни файла " : "файла ") +
           kSignatureFileName + ": проверить ключ и целость файла нельзя.";
}

std::string unreadableSignatureNotice(const std::filesystem::path& signature)
{
    return "Файл " + runtime::shownPath(signature).string() + " — не подпись (в подписи ровно " +
           std::to_string(cipher::kBlockSize) + " байт): проверить ключ и целость файла нельзя.";
}

std::string signatureMismatchQuestion(const std::filesystem::path& input,
                                      const std::vector<std::filesystem::path>& compared)
{
    std::string names;
    bool folderSignature = false;
    for (const std::filesystem::path& file : compared) {
        if (!names.empty())
            names += " и ";
        names += runtime::shownPath(file).string();
        folderSignature = folderSignature || file.filename() == kSignatureFileName;
    }
    return "Раскодированный текст " +
           (input == kStandardStream ? std::string("стандартного ввода")
                                     : "файла " + runtime::shownPath(input).string()) +
           (compared.size() > 1 ? " не совпал ни с одной из подписей " : " не совпал с подписью ") +
           names + ".\nКлюч неверен, файл повреждён или подпись принадлежит другому файлу" +
           (folderSignature ? " этой папки (каждое кодирование в папку записывает в " +
                                  std::string(kSignatureFileName) + " свою подпись)"
                            : "") +
           ".\nВсё равно записать результат?";
}

std::string notTextQuestion(const std::filesystem::path& input)
{
    return std::string(kNotTextQuestion) + ".\n" +
           (input == kStandardStream ? std::string("Вход: стандартный ввод")
                                     : "Файл: " + runtime::shownPath(input).string()) +
           ". Всё равно записать результат?";
}

Encryptor::Encryptor(EncryptorUi& ui, runtime::Services services)
    : m_ui(ui), m_services(std::move(services))
{
}

Encryptor::~Encryptor()
{
    wipeKey(CurrentKey);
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

// What sets the two commands apart; run() takes the shared steps in order and calls these where
// the commands differ.
struct Encryptor::Way {
    const char* outputStep;    // the step that the errors of the output name
    const char* progressLabel; // above the bar of a long work
    // An encode writes two signatures beside its output; a decode writes none (it reads those
    // beside its input).
    bool writesSignatures;
    // Asked before the input is chosen, and once it is open; false stops the command.
    bool (Encryptor::*mayStart)();
    bool (Encryptor::*mayTake)(const std::filesystem::path& input);
    // The work from the opened input into the chosen output.
    Outcome (Encryptor::*work)(const Way& way, Chosen& chosen);
};

const Encryptor::Way Encryptor::kEncoding{
    kWriteEncodedStep,         kEncodeProgressLabel, true, &Encryptor::mayEncodeUnderKey,
    &Encryptor::mayEncodeText, &Encryptor::seal};
const Encryptor::Way Encryptor::kDecoding{kWriteDecodedStep, kDecodeProgressLabel, false, nullptr,
                                          nullptr,           &Encryptor::unseal};

Encryptor::Outcome Encryptor::encode()
{
    return run(kEncoding);
}

Encryptor::Outcome Encryptor::decode()
{
    return run(kDecoding);
}

std::optional<runtime::BinaryFile> Encryptor::openInput(const std::filesystem::path& inputPath)
{
    // Standard input is taken whole into a private file first, the text checked as it streams
    // in, so that the work reads it as it reads a file and a question comes before any output.
    // The file lives on, without a name, for as long as the returned descriptor is open.
    m_takenLosses.clear();
    if (inputPath == kStandardStream)
        return runtime::inStep(inputPath, kOpenInputStep, [&] {
            PrivateFile taken;
            runtime::BinaryFile copy = taken.open();
            TextCheck check;
            takeStandardInput(copy, &check);
            copy.close();
            m_takenLosses = check.finish();
            return std::optional<runtime::BinaryFile>(taken.open());
        });
    // Opened before the output is asked for, so that an unreadable input reports itself at once.
    // Read-only: the input is never written, and a read-only file can be encoded.
    // Only a regular file: a FIFO would block the open or the reads with no way out, and a
    // device such as /dev/zero never ends.
    std::optional<runtime::BinaryFile> opened = runtime::inStep(
        inputPath, kOpenInputStep, [&] { return runtime::BinaryFile::openReadRegular(inputPath); });
    if (!opened)
        m_services.messages.showMessage(kNotRegularFileRefusal);
    return opened;
}

bool Encryptor::refusesOutput(const Way& way, const std::filesystem::path& inputPath,
                              const std::filesystem::path& outputPath)
{
    const auto refuse = [&](const char* text) {
        m_services.messages.showMessage(text);
        return true;
    };
    // Standard input is a copy already, and standard output no file to replace.
    const bool fromStream = inputPath == kStandardStream;
    const bool toStream = outputPath == kStandardStream;
    const auto sameAsInput = [&](const std::filesystem::path& file) {
        return !fromStream && sameFile(inputPath, file);
    };
    // Creating the output would empty the input before a byte of it was read.
    if (!toStream && sameAsInput(outputPath))
        return refuse(kSameFileRefusal);
    // The signatures an encode writes after the data, in that order: the output's own, and the
    // folder's "signature.ini". Neither may be written over the text being encoded.
    std::vector<std::filesystem::path> signatures;
    if (way.writesSignatures) {
        const SignatureFiles beside = signaturesBeside(outputPath);
        if (outputPath.filename() == kSignatureFileName)
            return refuse(kSignatureFileRefusal);
        if (sameAsInput(beside.folder))
            return refuse(kSignatureOverInputRefusal);
        if (beside.own && sameAsInput(*beside.own))
            return refuse(kOwnSignatureOverInputRefusal);
        signatures = beside.inOrder();
    }
    if ((!toStream && notAFileToReplace(outputPath)) ||
        std::any_of(signatures.begin(), signatures.end(), notAFileToReplace))
        return refuse(kLinkOutputRefusal);

    if (!toStream)
        runtime::inStep(outputPath, way.outputStep, [&] { checkReplaceable(outputPath); });
    for (const std::filesystem::path& file : signatures)
        runtime::inStep(file, kWriteSignatureStep, [&] { checkReplaceable(file); });
    return false;
}

bool Encryptor::mayEncodeUnderKey()
{
    // The delivered key is published: an encode under it protects nothing, so the first one of a
    // run asks. A decode asks nothing, so that files made under it stay readable.
    if (CurrentKey != kDeliveredDefaultKey || m_publicKeyAccepted)
        return true;
    if (!m_ui.encodeUnderPublicKey()) {
        // "Задать ключ…": the key dialog, where there is one.
        if (m_keyDialog)
            Label1Click();
        return false;
    }
    m_publicKeyAccepted = true;
    return true;
}

bool Encryptor::mayEncodeText(const std::filesystem::path& input)
{
    // A text that the decode could not give back byte for byte is named before any work.
    const std::vector<TextLoss> losses =
        input == kStandardStream
            ? m_takenLosses
            : runtime::inStep(input, kOpenInputStep, [&] { return checkTextFile(input); });
    return losses.empty() || m_ui.ask(lossQuestion(input, losses));
}

std::optional<Encryptor::Chosen> Encryptor::choose(const Way& way)
{
    // A command line names both files at once: whatever refuses them is said before any
    // question, so that no answer ("--force: продолжаю.") is ever followed by a refusal.
    std::optional<std::filesystem::path> inputPath;
    std::optional<std::filesystem::path> outputPath;
    std::optional<runtime::BinaryFile> opened;
    if (m_ui.namesBothFilesAtOnce()) {
        inputPath = m_ui.chooseInput();
        outputPath = m_ui.chooseOutput();
        if (!inputPath || !outputPath)
            return std::nullopt;
        opened = openInput(*inputPath);
        if (!opened || refusesOutput(way, *inputPath, *outputPath))
            return std::nullopt;
    }
    if (way.mayStart && !(this->*way.mayStart)())
        return std::nullopt;
    if (!inputPath) {
        inputPath = m_ui.chooseInput();
        if (!inputPath)
            return std::nullopt;
        opened = openInput(*inputPath);
        if (!opened)
            return std::nullopt;
    }
    if (way.mayTake && !(this->*way.mayTake)(*inputPath))
        return std::nullopt;
    if (!outputPath) {
        outputPath = m_ui.chooseOutput();
        if (!outputPath || refusesOutput(way, *inputPath, *outputPath))
            return std::nullopt;
    }
    return Chosen{*inputPath, *outputPath, std::move(*opened)};
}

std::unique_ptr<cipher::Progress> Encryptor::startProgress(const Way& way,
                                                           runtime::BinaryFile& input)
{
    std::uint64_t size = 0;
    try {
        size = input.size();
    } catch (const runtime::RuntimeError&) {
        size = 0; // no progress display, then
    }
    if (size <= kProgressThreshold)
        return nullptr;
    return m_ui.startProgress(way.progressLabel, size);
}

Encryptor::Outcome Encryptor::run(const Way& way)
{
    // The progress display runs the event loop; a second command started from it would share the
    // cipher's state with the first.
    if (m_busy)
        return Outcome::NotWritten;
    m_busy = true;
    m_lastOutput.reset();
    m_lastSignature.reset();
    const runtime::OnExit notBusy([this] { m_busy = false; });

    std::optional<Chosen> chosen = choose(way);
    if (!chosen)
        return Outcome::NotWritten;
    try {
        return (this->*way.work)(way, *chosen);
    } catch (const cipher::Cancelled&) {
        // The work files go; the person's files of those names were never touched.
        return Outcome::NotWritten;
    }
}

Encryptor::Outcome Encryptor::seal(const Way& way, Chosen& chosen)
{
    // The signatures are written after the data: the output's own, and the folder's
    // "signature.ini".
    const std::filesystem::path& outputPath = chosen.output;
    const SignatureFiles beside = signaturesBeside(outputPath);
    const std::optional<std::filesystem::path>& ownSignature = beside.own;
    const std::filesystem::path& signature = beside.folder;

    std::unique_ptr<cipher::Progress> display = startProgress(way, chosen.file);
    Output output = runtime::inStep(outputPath, way.outputStep, [&] { return Output(outputPath); });
    // The key is taken by value when the work starts, so that the whole file is enciphered under
    // one key whatever the key dialog does meanwhile.
    const cipher::Work work{display.get()};
    std::optional<WorkFile> ownWork;
    if (ownSignature)
        runtime::inStep(*ownSignature, kWriteSignatureStep,
                        [&] { ownWork.emplace(*ownSignature); });
    WorkFile signatureWork =
        runtime::inStep(signature, kWriteSignatureStep, [&] { return WorkFile(signature); });
    const cipher::Sealing sealing = runtime::inStep(outputPath, way.outputStep, [&] {
        runtime::BinaryFile sealed = output.open();
        runtime::BinaryFile signatureFile = signatureWork.open();
        return cipher::seal(CurrentKey, kEncryptorChain, chosen.file, sealed, signatureFile, work);
    });
    // The file's own signature is the same 8 bytes.
    if (ownWork)
        runtime::inStep(*ownSignature, kWriteSignatureStep, [&] {
            runtime::BinaryFile copy = ownWork->open();
            copy.writeAll(sealing.signature.data(), sealing.signature.size());
            copy.close();
        });
    // The signatures first, as the sealing writes them before it closes the output.
    if (ownWork)
        runtime::inStep(*ownSignature, kWriteSignatureStep, [&] { ownWork->commit(); });
    runtime::inStep(signature, kWriteSignatureStep, [&] { signatureWork.commit(); });
    runtime::inStep(outputPath, way.outputStep, [&] { output.commit(); });
    m_lastEncode = sealing;
    m_lastOutput = outputPath;
    return Outcome::Written;
}

Encryptor::Outcome Encryptor::unseal(const Way& way, Chosen& chosen)
{
    const std::filesystem::path& inputPath = chosen.input;
    const std::filesystem::path& outputPath = chosen.output;
    runtime::BinaryFile& input = chosen.file;
    // The decode checks its text against the signatures that the encode wrote beside the sealed
    // file; without one it says that it cannot.
    const std::vector<StoredSignature> stored = storedSignatures(inputPath, m_ui);
    const bool checkable = !stored.empty();

    std::unique_ptr<cipher::Progress> display = startProgress(way, input);
    Output output = runtime::inStep(outputPath, way.outputStep, [&] { return Output(outputPath); });
    const cipher::Work work{display.get()};
    // Without a signature the text itself is the check: a wrong key deciphers bytes that read as
    // no text. The start is looked at on its own as well, since the text given back ends at the
    // first 0x1A byte.
    const bool startIsText = checkable || runtime::inStep(inputPath, kOpenInputStep, [&] {
                                 return startReadsAsText(CurrentKey, input);
                             });
    const cipher::Block chain = runtime::inStep(outputPath, way.outputStep, [&] {
        runtime::BinaryFile plainFile = output.open();
        return cipher::unsealText(
            CurrentKey, kEncryptorChain, input, plainFile,
            [&](const cipher::Block& deciphered) {
                // The count of this run's last encode is this text's when the signatures agree.
                return m_lastEncode && m_lastEncode->signature == deciphered
                           ? m_lastEncode->padCount
                           : cipher::TextRestore::kUnknownFiller;
            },
            work, checkable || m_lastEncode.has_value());
    });
    // The work is done: the question stands alone. Nothing under the person's name is written
    // before the answer.
    display.reset();
    std::optional<SignatureUse> used;
    if (!checkable) {
        const bool text = startIsText && runtime::inStep(outputPath, way.outputStep, [&] {
                              return writtenReadsAsText(output.open());
                          });
        if (!text && !m_ui.ask(notTextQuestion(inputPath)))
            return Outcome::NotWritten;
    } else {
        const auto match = std::find_if(stored.begin(), stored.end(),
                                        [&](const StoredSignature& s) { return s.bytes == chain; });
        if (match != stored.end()) {
            used = SignatureUse{match->file, true};
        } else {
            std::vector<std::filesystem::path> compared;
            compared.reserve(stored.size());
            for (const StoredSignature& s : stored)
                compared.push_back(s.file);
            if (!m_ui.ask(signatureMismatchQuestion(inputPath, compared)))
                return Outcome::NotWritten;
            used = SignatureUse{stored.front().file, false};
        }
    }
    runtime::inStep(outputPath, way.outputStep, [&] { output.commit(); });
    m_lastOutput = outputPath;
    m_lastSignature = used;
    return Outcome::Written;
}

void Encryptor::detachWindow(const EncryptorWindow* window)
{
    if (m_window == window)
        m_window = nullptr;
}

void Encryptor::detachKeyDialog(const KeyDialogWindow* dialog)
{
    if (m_keyDialog == dialog)
        m_keyDialog = nullptr;
}

EncryptorWindow& Encryptor::window() const
{
    if (!m_window)
        throw std::logic_error("the encryptor window's handler runs without the window");
    return *m_window;
}

KeyDialogWindow& Encryptor::keyDialog() const
{
    if (!m_keyDialog)
        throw std::logic_error("the key dialog's handler runs without the dialog");
    return *m_keyDialog;
}

void Encryptor::keyChanged()
{
    if (m_window)
        m_window->setPublicKeyNoticeShown(CurrentKey == kDeliveredDefaultKey);
}

void Encryptor::FormCreate(std::int64_t defaultKey)
{
    CurrentKey = defaultKey;
    keyChanged();
}

void Encryptor::FormClose()
{
    if (m_keyDialog)
        m_keyDialog->putAway();
}

void Encryptor::Button1Click()
{
    runWindowCommand(Command::Encode);
}

void Encryptor::Button2Click()
{
    runWindowCommand(Command::Decode);
}

void Encryptor::runWindowCommand(Command command)
{
    EncryptorWindow& shown = window();
    FileChoice& choice = shown.fileChoice();
    choice.begin(command);
    runtime::guarded(m_services.messages, [&] {
        if (command == Command::Encode)
            encode();
        else
            decode();
    });
    if (m_lastOutput)
        shown.setStatus(doneText(command, *m_lastOutput, m_lastSignature));
    else if (!choice.preselected())
        shown.setStatus(std::string());
}

void Encryptor::Label1Click()
{
    if (!m_keyDialog)
        return;
    std::string text = keyText();
    const runtime::WipeOnExit wipeText(text);
    m_keyDialog->showKey(text);
    m_keyDialog->open();
}

void Encryptor::Button_ExitClick()
{
    window().closeWindow();
}

void Encryptor::chooseFile(const std::filesystem::path& file)
{
    EncryptorWindow& shown = window();
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(file, ec);
    if (ec)
        whole = file;
    const Command command = commandForFile(whole);
    shown.fileChoice().preselect(whole, command);
    shown.setStatus(chosenText(command, whole));
    shown.focusCommand(command);
}

void Encryptor::Form2Button1Click()
{
    KeyDialogWindow& dialog = keyDialog();
    {
        std::string text = dialog.keyText();
        const runtime::WipeOnExit wipeText(text);
        try {
            setKeyFromText(text);
        } catch (const runtime::ConvertError&) {
            // The run time's text would quote what was typed, which may be the key itself.
            runtime::ConvertError masked = runtime::notValidInteger("…");
            masked.setWhere(keyFormsText());
            throw masked;
        }
    }
    keyChanged();
    if (!m_settingsFile.empty() && dialog.keepAsDefault()) {
        std::string key = keyText();
        const runtime::WipeOnExit wipeKey(key);
        runtime::storeSetting(m_settingsFile, kDefaultKeySetting, key);
        dialog.setKeepAsDefault(false);
        dialog.tell(keptDefaultText(runtime::shownPath(m_settingsFile)));
    }
    dialog.putAway();
}

void Encryptor::Form2Button_generateClick()
{
    KeyDialogWindow& dialog = keyDialog();
    // Drawn from the operating system's secure source: 15 digits 0 to 8.
    std::string key = m_services.newKeyDigits();
    const runtime::WipeOnExit wipeKey(key);
    dialog.showKey(key);
    dialog.setWriteDownNoteShown(true);
}

} // namespace tessik
