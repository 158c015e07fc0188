// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/Encryptor.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cipher/Filler.h"
#include "cipher/TextRestore.h"
#include "encryptor/SignalCleanup.h"
#include "encryptor/TextCheck.h"
#include "runtime/BinaryFile.h"
#include "runtime/Convert.h"
#include "runtime/FileReplacement.h"
#include "runtime/Messages.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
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

// True for a name that is a symbolic link to something that is not a regular file (a device, a
// FIFO, a folder): replacing the link is no writing through it, but the person meant the target.
bool linkToNonRegular(const std::filesystem::path& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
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

// The signature beside a sealed file, when there is one: exactly 8 bytes in a regular file.
enum class SignatureFound { Read, Missing, NotASignature };
SignatureFound readSignature(const std::filesystem::path& path, cipher::Block& signature)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return SignatureFound::Missing;
    try {
        std::optional<runtime::BinaryFile> file = runtime::BinaryFile::openReadRegular(path);
        if (!file)
            return SignatureFound::NotASignature;
        std::uint8_t bytes[cipher::kBlockSize + 1] = {};
        std::size_t got = 0;
        for (std::size_t n = 1; n > 0 && got < sizeof bytes; got += n)
            n = file->read(bytes + got, sizeof bytes - got);
        file->close();
        if (got != cipher::kBlockSize)
            return SignatureFound::NotASignature;
        std::copy(bytes, bytes + cipher::kBlockSize, signature.begin());
        return SignatureFound::Read;
    } catch (const runtime::RuntimeError&) {
        return SignatureFound::NotASignature;
    }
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

std::string malformedDefaultKeyText(std::string_view settingsFile)
{
    return std::string("Запись ") + kDefaultKeySetting + " в файле настроек " +
           std::string(settingsFile) +
           " не является ключом (нужно целое число: десятичное или шестнадцатеричное, 0x… или "
           "$…).\nИспользуется ключ поставки, а он опубликован и известен всем. Задайте свой "
           "ключ в этой записи или в окне «Изменить ключ».";
}

std::string noSignatureNotice(const std::filesystem::path& input)
{
    return "Рядом с файлом " + runtime::shownPath(input).string() + " нет файла " +
           kSignatureFileName + ": проверить ключ и целость файла нельзя.";
}

std::string unreadableSignatureNotice(const std::filesystem::path& signature)
{
    return "Файл " + runtime::shownPath(signature).string() + " — не подпись (в подписи ровно " +
           std::to_string(cipher::kBlockSize) + " байт): проверить ключ и целость файла нельзя.";
}

std::string signatureMismatchQuestion(const std::filesystem::path& input)
{
    return "Раскодированный текст файла " + runtime::shownPath(input).string() +
           " не совпал с подписью " + kSignatureFileName +
           " рядом с ним.\nКлюч неверен, файл повреждён или подпись принадлежит другому файлу "
           "этой папки (каждое кодирование в папку записывает в неё свою подпись).\nВсё равно "
           "записать результат?";
}

Encryptor::Encryptor(EncryptorUi& ui) : m_ui(ui) {}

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

Encryptor::Outcome Encryptor::encode()
{
    return run(Direction::Encode);
}

Encryptor::Outcome Encryptor::decode()
{
    return run(Direction::Decode);
}

Encryptor::Outcome Encryptor::run(Direction direction)
{
    constexpr Outcome kStopped = Outcome::NotWritten;
    // The progress display runs the event loop; a second command started from it would share the
    // cipher's state with the first.
    if (m_busy)
        return kStopped;
    m_busy = true;
    m_lastOutput.reset();
    const runtime::OnExit notBusy([this] { m_busy = false; });

    const auto inputPath = m_ui.chooseInput();
    if (!inputPath)
        return kStopped;
    // Opened before the output is asked for, so that an unreadable input reports itself at once.
    // Read-only: the input is never written, and a read-only file can be encoded.
    // Only a regular file: a FIFO would block the open or the reads with no way out, and a
    // device such as /dev/zero never ends.
    std::optional<runtime::BinaryFile> opened = runtime::inStep(*inputPath, kOpenInputStep, [&] {
        return runtime::BinaryFile::openReadRegular(*inputPath);
    });
    if (!opened) {
        m_ui.messages().showMessage(kNotRegularFileRefusal);
        return kStopped;
    }
    runtime::BinaryFile input = std::move(*opened);

    // A text that the decode could not give back byte for byte is named before any work.
    if (direction == Direction::Encode) {
        const std::vector<TextLoss> losses =
            runtime::inStep(*inputPath, kOpenInputStep, [&] { return checkTextFile(*inputPath); });
        if (!losses.empty() && !m_ui.ask(lossQuestion(*inputPath, losses)))
            return kStopped;
    }

    const auto outputPath = m_ui.chooseOutput();
    if (!outputPath)
        return kStopped;
    // Creating the output would empty the input before a byte of it was read.
    if (sameFile(*inputPath, *outputPath)) {
        m_ui.messages().showMessage(kSameFileRefusal);
        return kStopped;
    }
    // The signature is written over the output's own folder's "signature.ini", after the data.
    const std::filesystem::path signature = outputPath->parent_path() / kSignatureFileName;
    if (direction == Direction::Encode && outputPath->filename() == kSignatureFileName) {
        m_ui.messages().showMessage(kSignatureFileRefusal);
        return kStopped;
    }
    // Nor may the signature be written over the text being encoded.
    if (direction == Direction::Encode && sameFile(*inputPath, signature)) {
        m_ui.messages().showMessage(kSignatureOverInputRefusal);
        return kStopped;
    }
    if (linkToNonRegular(*outputPath) ||
        (direction == Direction::Encode && linkToNonRegular(signature))) {
        m_ui.messages().showMessage(kLinkOutputRefusal);
        return kStopped;
    }

    const char* const outputStep =
        direction == Direction::Encode ? kWriteEncodedStep : kWriteDecodedStep;
    runtime::inStep(*outputPath, outputStep, [&] { checkReplaceable(*outputPath); });
    if (direction == Direction::Encode)
        runtime::inStep(signature, kWriteSignatureStep, [&] { checkReplaceable(signature); });

    // The decode checks its text against the signature that the encode wrote beside the sealed
    // file; without one it says that it cannot.
    const std::filesystem::path storedSignature = inputPath->parent_path() / kSignatureFileName;
    cipher::Block stored{};
    bool checkable = false;
    if (direction == Direction::Decode) {
        switch (readSignature(storedSignature, stored)) {
        case SignatureFound::Read:
            checkable = true;
            break;
        case SignatureFound::Missing:
            m_ui.notice(noSignatureNotice(*inputPath));
            break;
        case SignatureFound::NotASignature:
            m_ui.notice(unreadableSignatureNotice(storedSignature));
            break;
        }
    }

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

    // The key is taken by value when the work starts, so that the whole file is enciphered under
    // one key whatever the key dialog does meanwhile.
    const cipher::Work work{display.get()};
    try {
        if (direction == Direction::Encode) {
            WorkFile signatureWork = runtime::inStep(signature, kWriteSignatureStep,
                                                     [&] { return WorkFile(signature); });
            const cipher::Sealing sealing = runtime::inStep(*outputPath, outputStep, [&] {
                runtime::BinaryFile sealed = output.open();
                runtime::BinaryFile signatureFile = signatureWork.open();
                return cipher::seal(CurrentKey, kEncryptorChain, input, sealed, signatureFile,
                                    work);
            });
            // The signature first, as the sealing writes it before it closes the output.
            runtime::inStep(signature, kWriteSignatureStep, [&] { signatureWork.commit(); });
            runtime::inStep(*outputPath, outputStep, [&] { output.commit(); });
            m_lastEncode = sealing;
            m_lastOutput = *outputPath;
            return Outcome::Written;
        }
        const cipher::Block chain = runtime::inStep(*outputPath, outputStep, [&] {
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
        if (checkable && chain != stored && !m_ui.ask(signatureMismatchQuestion(*inputPath)))
            return kStopped;
        runtime::inStep(*outputPath, outputStep, [&] { output.commit(); });
        m_lastOutput = *outputPath;
        return Outcome::Written;
    } catch (const cipher::Cancelled&) {
        // The work files go; the person's files of those names were never touched.
        return kStopped;
    }
}

} // namespace tessik
