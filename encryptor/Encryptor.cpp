#include "encryptor/Encryptor.h"

#include <system_error>
#include <utility>

#include "runtime/BinaryFile.h"
#include "runtime/Convert.h"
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

Encryptor::Encryptor() = default;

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

void Encryptor::encode(FileDialog& openDialog, FileDialog& saveDialog, runtime::Messages& messages,
                       ProgressFactory& progress)
{
    run(Direction::Encode, openDialog, saveDialog, messages, progress);
}

void Encryptor::decode(FileDialog& openDialog, FileDialog& saveDialog, runtime::Messages& messages,
                       ProgressFactory& progress)
{
    run(Direction::Decode, openDialog, saveDialog, messages, progress);
}

void Encryptor::run(Direction direction, FileDialog& openDialog, FileDialog& saveDialog,
                    runtime::Messages& messages, ProgressFactory& progress)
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

    const auto inputPath = openDialog.execute();
    if (!inputPath)
        return;
    // Opened before the output is asked for, so that an unreadable input reports itself at once.
    // Read-only: the input is never written, and a read-only file can be encoded.
    runtime::BinaryFile input = runtime::BinaryFile::openRead(*inputPath);

    const auto outputPath = saveDialog.execute();
    if (!outputPath)
        return;
    // Creating the output would empty the input before a byte of it was read.
    if (sameFile(*inputPath, *outputPath)) {
        messages.showMessage(kSameFileRefusal);
        return;
    }
    // The signature is written over the output's own folder's "signature.ini", after the data.
    const std::filesystem::path signature = outputPath->parent_path() / kSignatureFileName;
    if (direction == Direction::Encode && outputPath->filename() == kSignatureFileName) {
        messages.showMessage(kSignatureFileRefusal);
        return;
    }

    std::error_code ec;
    std::uint64_t size = std::filesystem::file_size(*inputPath, ec);
    if (ec)
        size = 0;
    std::unique_ptr<cipher::Progress> display;
    if (size > kProgressThreshold)
        display = progress.start(direction == Direction::Encode ? kEncodeProgressLabel
                                                                : kDecodeProgressLabel,
                                 size);

    // Created here first: a failure to create leaves whatever file was there alone, and once it
    // is created the output is ours to remove if the work does not finish.
    runtime::BinaryFile::create(*outputPath).close();

    m_workKey = CurrentKey;
    // Work that does not finish leaves no output, so the filler count stays that of the last
    // encode that did.
    const int lastPadCount = m_sealed.PadCount;
    try {
        if (direction == Direction::Encode)
            m_sealed.seal(input, *outputPath, signature, display.get());
        else
            m_sealed.unseal(input, *outputPath, display.get());
    } catch (const cipher::Cancelled&) {
        // The signature is written only after the last chunk, so a cancelled encode has not
        // touched the older "signature.ini".
        removeQuietly(*outputPath);
        m_sealed.PadCount = lastPadCount;
    } catch (...) {
        // No half-written file stays under the person's name; the error box tells what failed.
        removeQuietly(*outputPath);
        m_sealed.PadCount = lastPadCount;
        throw;
    }
}

} // namespace tessik
