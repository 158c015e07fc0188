// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/Encryptor.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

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

// The work goes to a fresh, hidden file beside its target and replaces the target only once it
// is complete: a failure, a cancel or a killed process never leaves half a file under the
// person's name, and an older file of that name stays whole until then. A replaced file keeps its
// permissions. The work file is locked while it is in use, so that the next run can tell one that
// a killed process left behind; those go first, whatever target they were for: a killed decode
// leaves the whole plain text in one.
runtime::FileReplacement workFile(const std::filesystem::path& target)
{
    runtime::FileReplacement::removeLeftovers(target.parent_path(),
                                              runtime::FileReplacement::Sharing::Shared);
    return runtime::FileReplacement(target, {.keepMode = true, .lock = true});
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
    m_lastOutput.reset();
    const runtime::OnExit notBusy([this] {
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

    runtime::FileReplacement output =
        runtime::inStep(*outputPath, outputStep, [&] { return workFile(*outputPath); });

    m_workKey = CurrentKey;
    // Work that does not finish leaves no output, so the filler count stays that of the last
    // encode that did.
    const int lastPadCount = m_sealed.PadCount;
    const runtime::OnFailure keepPadCount([&] { m_sealed.PadCount = lastPadCount; });
    try {
        if (direction == Direction::Encode) {
            runtime::FileReplacement signatureWork = runtime::inStep(
                signature, kWriteSignatureStep, [&] { return workFile(signature); });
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
        m_lastOutput = *outputPath;
    } catch (const cipher::Cancelled&) {
        // The work files go; the person's files of those names were never touched.
        m_sealed.PadCount = lastPadCount;
    }
}

} // namespace tessik
