// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/SealedFile.h"
#include "encryptor/EncryptorUi.h"
#include "encryptor/TextCheck.h"
#include "runtime/BinaryFile.h"
#include "runtime/Services.h"

namespace tessik {

// The encryptor's own initial chaining value for signatures ("Tessik.C"); the shell has another.
inline constexpr cipher::Block kEncryptorChain = {0x54, 0x65, 0x73, 0x73, 0x69, 0x6B, 0x2E, 0x43};

// The default key: a setting of the program, this value when the entry is missing.
inline constexpr const char* kDefaultKeySetting = "DefaultKey";
inline constexpr const char* kDeliveredDefaultKeyText = "0x5A3C7E91D2B4086F";
inline constexpr std::int64_t kDeliveredDefaultKey = 0x5A3C7E91D2B4086F;

// The name that stands for standard input as the input and for standard output as the output,
// as the command line gives it.
inline constexpr const char* kStandardStream = "-";

// The name of the folder's signature file, which every encode into the folder replaces with the
// signature of its own output.
inline constexpr const char* kSignatureFileName = "signature.ini";
// The signature of one sealed file, beside it under its name and this ending: "notes.enc.sig".
inline constexpr const char* kOwnSignatureEnding = ".sig";
// The own signature of the sealed file `sealed`; nothing when the file's name is so long that the
// file system takes no longer one (only the folder's signature is written then).
std::optional<std::filesystem::path> ownSignatureFor(const std::filesystem::path& sealed);
// The signatures beside the sealed file `sealed`: an encode writes them after the data and a decode
// compares with them, both in the order of inOrder().
struct SignatureFiles {
    std::optional<std::filesystem::path> own; // ownSignatureFor(sealed)
    std::filesystem::path folder;             // the folder's signature.ini
    // The file's own first, then the folder's.
    std::vector<std::filesystem::path> inOrder() const;
};
SignatureFiles signaturesBeside(const std::filesystem::path& sealed);

// Work on a file larger than this shows a progress display with a Cancel button.
inline constexpr std::uint64_t kProgressThreshold = std::uint64_t{8} * 1024 * 1024;

// Texts the encryptor shows.
inline constexpr const char* kSameFileRefusal =
    "Нельзя записать результат в исходный файл. Выберите другой файл.";
inline constexpr const char* kSignatureFileRefusal =
    "Нельзя записать результат в файл подписи signature.ini. Выберите другой файл.";
// The steps that the second line of an error box names, with the file.
inline constexpr const char* kOpenInputStep = "открытие исходного файла";
inline constexpr const char* kWriteEncodedStep = "запись результата кодирования";
inline constexpr const char* kWriteDecodedStep = "запись результата раскодирования";
inline constexpr const char* kWriteSignatureStep = "запись подписи";
inline constexpr const char* kSignatureOverInputRefusal =
    "Исходный файл — это файл подписи signature.ini папки результата: подпись записалась бы "
    "поверх него. Выберите для результата другую папку.";
inline constexpr const char* kOwnSignatureOverInputRefusal =
    "Исходный файл — это файл подписи результата (имя результата и .sig): подпись записалась бы "
    "поверх него. Выберите для результата другое имя.";
inline constexpr const char* kNotRegularFileRefusal =
    "Это не обычный файл, а папка, устройство или канал: его нельзя кодировать или "
    "раскодировать. Выберите другой файл.";
// A FIFO, a device or a socket as the output (or as a signature beside it), or a link to one or
// to a folder.
inline constexpr const char* kLinkOutputRefusal =
    "Файл результата — не обычный файл, а устройство или канал (или ссылка на устройство, канал "
    "или папку): писать в него нельзя. Выберите другой файл.";
// The question before the first encode of a run under the delivered key.
inline constexpr const char* kPublicKeyQuestion =
    "Кодировать общедоступным ключом поставки? Его знают все.";
inline constexpr const char* kEncodeProgressLabel = "Кодирование файла...";
inline constexpr const char* kDecodeProgressLabel = "Раскодирование файла...";

// What the decode says when it cannot check the key: neither signature beside the sealed file, or
// one that is no signature. `input` is the sealed file.
std::string noSignatureNotice(const std::filesystem::path& input);
std::string unreadableSignatureNotice(const std::filesystem::path& signature);
// The question when the deciphered text of `input` matches none of the signatures `compared`
// (its own, the folder's, or both, in the order they were read).
std::string signatureMismatchQuestion(const std::filesystem::path& input,
                                      const std::vector<std::filesystem::path>& compared);

// The question when a decode that no signature could check deciphered something that is no text
// (not UTF-8, or control bytes other than tab, CR and LF): a wrong key, or a file never sealed.
inline constexpr const char* kNotTextQuestion =
    "Расшифровка не похожа на текст: неверный ключ или не тот файл";
std::string notTextQuestion(const std::filesystem::path& input);

// The default key from the text of its setting. `valid` (when given) tells whether the text was
// a key; text that is not falls back to the delivered value.
std::int64_t defaultKeyFromSetting(std::string_view text, bool* valid = nullptr);

// tessik's settings file, where the default key is kept.
std::filesystem::path defaultKeySettingsFile();

// The key a run starts with, and where it came from.
struct DefaultKey {
    enum class Source {
        Delivered, // no settings file, or no DefaultKey in it
        Setting,   // the DefaultKey entry of the settings file
        Malformed, // an entry that is no key: the delivered key stands in
    };
    std::int64_t key = kDeliveredDefaultKey;
    Source source = Source::Delivered;
};

// The default key that the settings file `settingsFile` gives (no file at an empty path). A
// file there that cannot be read throws with the file named, as runtime::readSettings does.
DefaultKey readDefaultKey(const std::filesystem::path& settingsFile);

// The text of the box shown at start when the default key's entry in `settingsFile` is not a key.
// It names the file and the entry, never the text found there.
std::string malformedDefaultKeyText(std::string_view settingsFile);

// The real services of the encryptor's core, as the window and the command line hand them in: the
// file-system clock, the run time's draws, the boxes given, and the operating system's secure
// source of a drawn key.
class PlatformServices {
public:
    runtime::Services with(runtime::Messages& messages)
    {
        return {m_clock, m_random, messages, runtime::secureDigitKey};
    }

private:
    runtime::FileClock m_clock;
    runtime::StdRandom m_random;
};

// The program-wide state of the encryptor and its two commands: the current key, the filler count
// of the last encode, and encode and decode over files chosen in the window's dialogs.
class Encryptor {
public:
    // `ui` is the window that the commands ask for files and questions and show progress in;
    // `services` the boxes that tell refusals, and the secure source of a drawn key. Both must
    // outlive the encryptor.
    Encryptor(EncryptorUi& ui, runtime::Services services);
    ~Encryptor();
    Encryptor(const Encryptor&) = delete;
    Encryptor& operator=(const Encryptor&) = delete;

    // The key of every encode and decode.
    std::int64_t CurrentKey = 0;

    // Filler bytes appended by the last encode of this run. A decode cuts them when what it
    // deciphers is the text of that encode (its signature says so); otherwise it takes up to
    // seven blanks at the very end for filler.
    int padCount() const { return m_lastEncode ? m_lastEncode->padCount : 0; }

    // How a command ended: its output written, or not (a cancel, a refusal, a question answered
    // no). A failure throws the run time's error.
    enum class Outcome { Written, NotWritten };

    // The key from the text typed in the key dialog (decimal, or $/x/0x hexadecimal). Text that is
    // not a key throws the conversion error and keeps the current key.
    void setKeyFromText(std::string_view text);
    // The current key as decimal text.
    std::string keyText() const;

    // Encode: under the delivered key, asks first (once a run) whether to encode under a key that
    // everyone knows; then asks for the text file, opens it, asks whether to go on when the decode
    // could not give it back byte for byte, asks for the output, then seals the text into the
    // output and writes its signature twice: as the output's own "OUTPUT.sig" and as
    // "signature.ini" in the output's folder.
    Outcome encode();
    // Decode: asks for the sealed file, opens it, asks for the output, then unseals into a work
    // file beside the output, gives the text back with its own line ends and without the filler,
    // checks it against the sealed file's own "INPUT.sig" and, when that is missing or does not
    // match, against the "signature.ini" beside it, and asks before it writes a text that matches
    // neither.
    Outcome decode();

    // The file that the last encode or decode wrote; nothing when it wrote none (cancelled,
    // refused, failed).
    const std::optional<std::filesystem::path>& lastOutput() const { return m_lastOutput; }

    // The signature that the last decode which wrote its output was checked against, and whether
    // the text matched it; nothing when that decode found no signature.
    struct SignatureUse {
        std::filesystem::path file;
        bool matched = false;
    };
    const std::optional<SignatureUse>& lastSignature() const { return m_lastSignature; }

    // The windows whose handlers run here: each attaches itself while it lives (the command line
    // has none). Detaching another than the attached one changes nothing.
    void attachWindow(EncryptorWindow* window) { m_window = window; }
    void detachWindow(const EncryptorWindow* window);
    void attachKeyDialog(KeyDialogWindow* dialog) { m_keyDialog = dialog; }
    void detachKeyDialog(const KeyDialogWindow* dialog);
    // The settings file in which the key dialog keeps the default key; empty: it keeps none.
    void setSettingsFile(std::filesystem::path file) { m_settingsFile = std::move(file); }

    // The handlers of the encryptor window, one per event; the window maps its controls to them
    // and runs each through runtime::guarded. Each needs the window attached.
    // The window's creation: the run's key is `defaultKey`.
    void FormCreate(std::int64_t defaultKey);
    // Closing the window ends the program, also while the key dialog is open.
    void FormClose();
    // "Закодировать" and "Раскодировать": the command, its error shown in a box, and the line
    // that says where the output went (or, once a cancel left no file given, nothing).
    void Button1Click();
    void Button2Click();
    // "Изменить ключ": opens the key dialog with the current key in it.
    void Label1Click();
    void Button_ExitClick();
    // A file given on the command line or dropped on the window: the next encode, or the next
    // decode for a sealed file with its signature beside it, works on it without the open dialog.
    void chooseFile(const std::filesystem::path& file);

    // The handlers of the key dialog; each needs the dialog attached.
    // Ok: the typed text becomes the key (a text that is no key throws an error that never quotes
    // it), kept as the default key when the offer is taken; the dialog goes.
    void Form2Button1Click();
    // "Сгенерировать ключ": a key drawn from the secure source into the key field, with the note
    // to write it down. The current key stays until Ok.
    void Form2Button_generateClick();

private:
    struct Way;
    static const Way kEncoding;
    static const Way kDecoding;
    // The files of a command once both are chosen and the input is open.
    struct Chosen {
        std::filesystem::path input;
        std::filesystem::path output;
        runtime::BinaryFile file; // the input, open for reading
    };

    // The shared steps of both commands: the files chosen, the work of `way` on them.
    Outcome run(const Way& way);
    // Asks for both files in the order the UI takes them, with the questions of `way` between,
    // and opens the input; nothing when the person cancels, answers no, or a file is refused.
    std::optional<Chosen> choose(const Way& way);
    // The input opened for reading, or nothing when it is not a regular file (said in a box).
    std::optional<runtime::BinaryFile> openInput(const std::filesystem::path& inputPath);
    // True when the output, or a signature written beside it, may not be written (said in a box,
    // or thrown as the run time's error for a name that cannot be replaced).
    bool refusesOutput(const Way& way, const std::filesystem::path& inputPath,
                       const std::filesystem::path& outputPath);
    // The progress display of work on `input`, when it is long enough for one.
    std::unique_ptr<cipher::Progress> startProgress(const Way& way, runtime::BinaryFile& input);

    // The encode's questions: the delivered key (once a run), then a text that would not come
    // back byte for byte. True to go on.
    bool mayEncodeUnderKey();
    bool mayEncodeText(const std::filesystem::path& input);
    // The two works, from the open input into a work file that replaces the output at the end.
    Outcome seal(const Way& way, Chosen& chosen);
    Outcome unseal(const Way& way, Chosen& chosen);

    // The signature and filler count (PadCount) of the last encode of this run that wrote its
    // output; set only when an encode has written it, so work that does not finish keeps them.
    using LastEncode = cipher::Sealing;
    std::optional<LastEncode> m_lastEncode;

    // The command of "Закодировать" or "Раскодировать" and what the window says after it.
    void runWindowCommand(Command command);
    // Shows or hides the notice of the public key after the key may have changed.
    void keyChanged();
    EncryptorWindow& window() const;
    KeyDialogWindow& keyDialog() const;

    EncryptorUi& m_ui;
    runtime::Services m_services;
    EncryptorWindow* m_window = nullptr;
    KeyDialogWindow* m_keyDialog = nullptr;
    std::filesystem::path m_settingsFile;

    bool m_busy = false;
    // What the text taken from standard input would lose, seen as it streamed in.
    std::vector<TextLoss> m_takenLosses;
    // The person chose to encode under the delivered key in this run.
    bool m_publicKeyAccepted = false;
    std::optional<std::filesystem::path> m_lastOutput;
    std::optional<SignatureUse> m_lastSignature;
};

} // namespace tessik
