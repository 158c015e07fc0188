// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/Cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "encryptor/Encryptor.h"
#include "encryptor/EncryptorUi.h"
#include "encryptor/SignalCleanup.h"
#include "runtime/BinaryFile.h"
#include "runtime/Convert.h"
#include "runtime/Messages.h"
#include "runtime/Options.h"
#include "runtime/Random.h"
#include "runtime/RuntimeError.h"
#include "runtime/Version.h"
#include "runtime/Wipe.h"

namespace tessik {

namespace {

enum Row { Key, KeyFile, KeyEnv, Force, Help, Version };

// The key's three sources exclude each other.
constexpr int kKeySource = 1;

using runtime::Option;

constexpr runtime::Option kRows[] = {
    Option::withValue(
        Key, "--key", "КЛЮЧ",
        "Ключ: десятичное число, отрицательное, или шестнадцатеричное с $ или 0x. Его видят "
        "другие пользователи машины (/proc/PID/cmdline): лучше --key-file или --key-env.",
        kKeySource),
    Option::withValue(KeyFile, "--key-file", "ФАЙЛ",
                      "Ключ из первой строки файла; файл может быть и каналом (/dev/stdin, "
                      "<(...)). --key-file - читает стандартный ввод.",
                      kKeySource),
    Option::withValue(KeyEnv, "--key-env", "ИМЯ",
                      "Ключ из переменной окружения ИМЯ (её видит только владелец).", kKeySource),
    Option::flag(Force, "--force",
                 "На вопросы (текст не вернётся байт в байт, подпись не совпала, расшифровка не "
                 "похожа на текст, кодирование ключом поставки) отвечать «продолжить». Отказы "
                 "--force не отменяет."),
    Option::information(Help, "--help", "-h", "Эта справка."),
    Option::information(Version, "--version", {}, "Версия."),
};

constexpr runtime::OptionTable kTable{
    .usage = "Использование:\n"
             "    tessik encode [КЛЮЧ] [--force] ВХОД ВЫХОД\n"
             "    tessik decode [КЛЮЧ] [--force] ВХОД ВЫХОД\n"
             "    tessik keygen   новый ключ в стандартный вывод (tessik keygen > my.key)\n"
             "    tessik [ФАЙЛ]   окно программы\n"
             "КЛЮЧ: --key КЛЮЧ | --key-file ФАЙЛ | --key-env ИМЯ\n",
    .preamble = {},
    .rows = kRows,
    .epilogue =
        "encode записывает подпись рядом с ВЫХОДОМ дважды: в ВЫХОД.sig и в signature.ini\n"
        "(там подпись последнего кодирования в папку). decode сверяет текст с ВХОД.sig,\n"
        "а без неё или при несовпадении с signature.ini рядом с ВХОДОМ; без подписей\n"
        "проверкой служит сам текст: не UTF-8 или управляющие байты — это вопрос.\n"
        "Без ключа берётся DefaultKey из ~/.config/tessik/settings.ini, а без него ключ\n"
        "поставки, который известен всем: кодирование под ним без --force ничего не пишет\n"
        "и завершается с кодом 1.\n"
        "\n"
        "ВХОД - читает стандартный ввод, ВЫХОД - пишет в стандартный вывод; в стандартный\n"
        "вывод ничего не выходит, пока не прошла проверка. Подпись для ВЫХОДА - и проверка\n"
        "ВХОДА - — signature.ini текущей папки. Оба - на терминале нельзя.\n"
        "\n"
        "Коды выхода: 0 готово, 1 ошибка, отказ или вопрос без --force, 2 неверный вызов.\n",
};

} // namespace

const runtime::OptionTable& commandLineOptions()
{
    return kTable;
}

namespace {

constexpr const char* kProgram = "tessik: ";
// The most of a key file that is read.
constexpr std::size_t kSmallFileLimit = std::size_t{64} * 1024;

void say(const std::string& text)
{
    // The line is put together first, so that prefix, text and line end go out in one call.
    std::string line = kProgram + text + "\n";
    std::fputs(line.c_str(), stderr);
}

// Returns the status of a wrong call, 2, so that a caller can report and leave in one return
// statement.
int usageError(const std::string& text)
{
    say(text);
    std::fputs("Справка: tessik --help\n", stderr);
    return 2;
}

class StderrMessages final : public runtime::Messages {
public:
    void showMessage(const std::string& text) override { say(text); }
    void showError(const std::string& text) override { say(text); }
};

// A progress line on a terminal, rewritten in place; nothing when stderr is not one.
class TerminalProgress final : public cipher::Progress {
public:
    explicit TerminalProgress(std::string label) : m_label(std::move(label)) {}
    // Ends the rewritten line, so that the next message starts on a line of its own. When an
    // encode or decode throws, the display is destroyed during unwinding, before runWork() prints
    // the error. Nothing is printed if no percentage was ever drawn.
    ~TerminalProgress() override
    {
        if (m_shown >= 0)
            std::fputs("\n", stderr);
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool report(std::uint64_t done, std::uint64_t total) override
    {
        // An empty total counts as finished, which also avoids a division by zero. `done` is
        // capped at `total`: with a total of 200, 50 gives 25 and 250 gives 100, not 125.
        const int percent =
            total == 0 ? 100 : static_cast<int>(std::min(done, total) * 100 / total);
        // Redraws only when the whole percentage changes, so at most one write per step however
        // often report() is called.
        if (percent != m_shown) {
            m_shown = percent;
            // The carriage return goes back to the line's start and the fixed width of three
            // digits covers the older number. Without a line end the text may stay buffered, hence
            // the flush.
            std::fprintf(stderr, "\r%s %3d%%", m_label.c_str(), percent);
            std::fflush(stderr);
        }
        return true;
    }

private:
    std::string m_label;
    // -1 is no possible percentage, so the first report is drawn even at 0.
    int m_shown = -1;
};

// The command line's side of the encryptor's commands: the two names given, messages and
// questions on stderr, --force as the answer.
class CommandLineUi final : public EncryptorUi {
public:
    CommandLineUi(std::filesystem::path input, std::filesystem::path output, bool force)
        : m_input(std::move(input)), m_output(std::move(output)), m_force(force)
    {
    }
    // The key came from an option or the DefaultKey setting, not from the delivery.
    void setKeyGiven(bool given) { m_keyGiven = given; }

    std::optional<std::filesystem::path> chooseInput() override { return m_input; }
    std::optional<std::filesystem::path> chooseOutput() override { return m_output; }
    bool namesBothFilesAtOnce() const override { return true; }
    std::unique_ptr<cipher::Progress> startProgress(const std::string& label,
                                                    std::uint64_t) override
    {
        if (::isatty(STDERR_FILENO) != 1)
            return nullptr;
        return std::make_unique<TerminalProgress>(label);
    }
    bool ask(const std::string& question) override
    {
        say(question);
        if (m_force) {
            say("--force: продолжаю.");
            return true;
        }
        say("Ничего не записано. Чтобы продолжить всё равно, повторите команду с --force.");
        return false;
    }
    void notice(const std::string& text) override { say("внимание: " + text); }
    // A key the person gave is their choice, whatever its value; the delivered one, taken for
    // want of any, is a question that --force answers.
    bool encodeUnderPublicKey() override { return m_keyGiven || ask(kPublicKeyQuestion); }

private:
    std::filesystem::path m_input;
    std::filesystem::path m_output;
    bool m_force;
    bool m_keyGiven = true;
};

// The key file as the person named it, or standard input.
std::string keyFileName(const std::filesystem::path& file)
{
    return file == kStandardStream ? std::string("стандартного ввода")
                                   : "файла ключа " + runtime::shownPath(file).string();
}

// The whole key file, or why it cannot be read. A pipe is taken as a file is (`--key-file -`,
// /dev/stdin, <(...)), read to its end but never past the limit; so is a name that links to one.
std::optional<std::string> readKeyFile(const std::filesystem::path& file, std::string& why)
{
    const std::filesystem::path path = file == kStandardStream ? "/dev/stdin" : file;
    runtime::WholeFile whole =
        runtime::readWholeRegular(path, kSmallFileLimit, {.followLinks = true, .acceptPipe = true});
    using Outcome = runtime::WholeFile::Outcome;
    switch (whole.outcome) {
    case Outcome::Read:
        return std::move(whole.bytes);
    case Outcome::Missing:
        why = "его нет";
        break;
    case Outcome::NotRegular:
        why = file == kStandardStream
                  ? "это терминал или устройство, а ключ читается из канала или файла "
                    "(tessik ... --key-file - < my.key)"
                  : "это не обычный файл и не канал, а папка, устройство или терминал";
        break;
    case Outcome::TooLarge:
        why = "в нём больше " + std::to_string(kSmallFileLimit / 1024) + " КиБ";
        break;
    default:
        why = runtime::ioErrorFromErrno(whole.error).what();
        break;
    }
    return std::nullopt;
}

// The key on the first line of `text` (a CR before its LF dropped), or nothing. `text` is wiped.
std::optional<std::int64_t> keyOnFirstLine(std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    runtime::secureWipe(text);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const runtime::WipeOnExit wipeLine(line);
    try {
        return runtime::strToInt64(line);
    } catch (const runtime::ConvertError&) {
        return std::nullopt;
    }
}

constexpr const char* kOneKeySource = "ключ задаётся один раз: --key, --key-file или --key-env.";

constexpr const char* kKeyForms =
    "нужно целое число: десятичное, отрицательное или шестнадцатеричное с $ или 0x";

struct Arguments {
    bool encode = true;
    std::optional<std::string> key;
    std::optional<std::filesystem::path> keyFile;
    std::optional<std::string> keyEnv;
    bool force = false;
    std::vector<std::filesystem::path> names;
};

// The key of the run, or the exit status that ends it. The key's text is wiped once read.
// `delivered` tells that no option and no setting gave one, so the delivered key is used.
std::optional<int> resolveKey(Arguments& args, std::int64_t& key, bool& delivered)
{
    delivered = false;
    if (args.key) {
        try {
            key = runtime::strToInt64(*args.key);
        } catch (const runtime::ConvertError&) {
            runtime::secureWipe(*args.key);
            return usageError(std::string("--key: это не ключ (") + kKeyForms + ").");
        }
        runtime::secureWipe(*args.key);
        return std::nullopt;
    }
    if (args.keyFile) {
        std::string why;
        std::optional<std::string> text = readKeyFile(*args.keyFile, why);
        if (!text) {
            say("ключ из " + keyFileName(*args.keyFile) + " не прочитать: " + why + ".");
            return 1;
        }
        const std::optional<std::int64_t> read = keyOnFirstLine(*text);
        if (!read) {
            say("первая строка " + keyFileName(*args.keyFile) + " — не ключ (" + kKeyForms + ").");
            return 1;
        }
        key = *read;
        return std::nullopt;
    }
    if (args.keyEnv) {
        const char* value = std::getenv(args.keyEnv->c_str());
        if (value == nullptr) {
            say("переменная окружения " + *args.keyEnv + " не задана: ключа в ней нет.");
            return 1;
        }
        std::string text = value;
        const std::optional<std::int64_t> read = keyOnFirstLine(text);
        if (!read) {
            say("переменная окружения " + *args.keyEnv + " — не ключ (" + kKeyForms + ").");
            return 1;
        }
        key = *read;
        return std::nullopt;
    }
    const std::filesystem::path settings = defaultKeySettingsFile();
    DefaultKey setting;
    try {
        setting = readDefaultKey(settings);
    } catch (const runtime::RuntimeError& e) {
        say(runtime::errorBoxText(e));
        return 1;
    }
    key = setting.key;
    if (setting.source == DefaultKey::Source::Malformed) {
        say(malformedDefaultKeyText(settings.string()));
        return 1;
    }
    if (setting.source == DefaultKey::Source::Setting)
        return std::nullopt;
    key = kDeliveredDefaultKey;
    delivered = true;
    say("внимание: ключ не задан (--key, --key-file, --key-env или DefaultKey в файле настроек), "
        "и используется ключ поставки. Он опубликован: закодированное им прочтёт любой.");
    return std::nullopt;
}

// Hides a key given on the command line from the process list.
void hideArgument(char* arg) noexcept
{
    // Overwrites in place and keeps the length and the terminator, so the argument must have been
    // copied before.
    const std::size_t n = std::strlen(arg);
    std::memset(arg, 'x', n);
}

// What is said of a key option given without a value it can take.
std::string missingValue(const runtime::Option& row)
{
    switch (row.id) {
    case Key:
        return "--key: нет ключа.";
    case KeyFile:
        return "--key-file: нет имени файла.";
    default:
        return "--key-env: нужно имя переменной окружения.";
    }
}

int runWork(int argc, char** argv)
{
    Arguments args;
    args.encode = std::strcmp(argv[1], "encode") == 0;
    const std::vector<std::string_view> words(argv + 2, argv + argc);
    const runtime::ParsedCommandLine parsed = runtime::parseCommandLine(kTable, words);
    // The options as given, each judged before what follows it.
    for (const runtime::GivenOption& given : parsed.options) {
        switch (given.option->id) {
        case Key:
            args.key = std::string(given.value);
            hideArgument(argv[2 + given.valueWord] + given.valueOffset);
            break;
        case KeyFile:
            args.keyFile = std::string(given.value);
            break;
        case KeyEnv:
            args.keyEnv = std::string(given.value);
            if (args.keyEnv->empty() || args.keyEnv->find('=') != std::string::npos)
                return usageError(missingValue(*given.option));
            break;
        case Force:
            args.force = true;
            break;
        default:
            // --help and --version stand alone, before any command.
            return usageError("неизвестный параметр " + std::string(words[given.word]) + ".");
        }
    }
    switch (parsed.error) {
    case runtime::ParsedCommandLine::Error::None:
    case runtime::ParsedCommandLine::Error::ExtraOperand:
        break;
    case runtime::ParsedCommandLine::Error::Unknown:
        return usageError("неизвестный параметр " + std::string(parsed.word) + ".");
    case runtime::ParsedCommandLine::Error::MissingValue:
        return usageError(missingValue(*parsed.option));
    case runtime::ParsedCommandLine::Error::Conflict:
        return usageError(kOneKeySource);
    }
    for (const std::string_view name : parsed.operands)
        args.names.emplace_back(std::string(name));
    if (args.names.size() != 2)
        return usageError(std::string(args.encode ? "encode" : "decode") +
                          ": нужны два имени файла, ВХОД и ВЫХОД.");

    const bool fromStream = args.names[0] == kStandardStream;
    const bool toStream = args.names[1] == kStandardStream;
    if (fromStream && args.keyFile && *args.keyFile == kStandardStream)
        return usageError("стандартный ввод один: он не может быть и ВХОДОМ, и файлом ключа.");
    // A person types the text and reads the result on one terminal: neither is meant.
    if (fromStream && toStream && ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1) {
        say("ВХОД и ВЫХОД — оба терминал: направьте хотя бы один в файл или канал "
            "(tessik encode - out.enc < text.txt).");
        return 1;
    }

    CommandLineUi ui(args.names[0], args.names[1], args.force);
    StderrMessages messages;
    PlatformServices platform;
    Encryptor encryptor(ui, platform.with(messages));
    bool delivered = false;
    if (const std::optional<int> status = resolveKey(args, encryptor.CurrentKey, delivered))
        return *status;
    ui.setKeyGiven(!delivered);
    try {
        const Encryptor::Outcome outcome = args.encode ? encryptor.encode() : encryptor.decode();
        return outcome == Encryptor::Outcome::Written ? 0 : 1;
    } catch (const runtime::RuntimeError& e) {
        say(runtime::errorBoxText(e));
    } catch (const std::exception& e) {
        say(runtime::errorBoxText(e.what()));
    }
    return 1;
}

// `tessik keygen`: one key drawn as the key dialog's "Сгенерировать ключ" draws it, alone on
// standard output, so that `tessik keygen > my.key` makes a key file. What is said about it goes
// to standard error: that a terminal shows it, or that others may read the file it went to.
int runKeygen(int argc)
{
    if (argc != 2)
        return usageError("keygen не принимает аргументов.");
    std::string key;
    const runtime::WipeOnExit wipeKey(key);
    try {
        std::string drawn = runtime::secureDigitKey();
        // Room for the line end first, so that no copy of the key is left behind.
        key.reserve(drawn.size() + 1);
        key = drawn;
        runtime::secureWipe(drawn);
    } catch (const runtime::RuntimeError& e) {
        say(runtime::errorBoxText(e));
        return 1;
    }
    key += '\n';
    if (::isatty(STDOUT_FILENO) == 1)
        say("внимание: ключ выведен на терминал. Сохраните его в файл, который читаете только "
            "вы (tessik keygen > my.key; chmod 600 my.key): без него закодированное не "
            "раскодировать.");
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
        (out.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        say("внимание: файл, в который записан ключ, могут читать другие пользователи; "
            "сделайте его доступным только себе: chmod 600 ФАЙЛ.");
    std::size_t done = 0;
    while (done < key.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            say(std::string("ключ не записан: ") + runtime::ioErrorFromErrno(errno).what());
            return 1;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

std::optional<int> runCommandLine(int argc, char** argv)
{
    installSignalCleanup();
    if (argc < 2)
        return std::nullopt;
    const std::string_view first = argv[1];
    if (const runtime::Option* row = runtime::findOption(kTable, first);
        row != nullptr && row->kind == runtime::Option::Kind::Information) {
        if (argc != 2)
            return usageError(std::string(row->name) + " не принимает аргументов.");
        if (row->id == Help)
            std::fputs(runtime::helpText(kTable).c_str(), stdout);
        else
            std::printf("tessik %.*s\n", static_cast<int>(runtime::suiteVersion().size()),
                        runtime::suiteVersion().data());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (first == "encode" || first == "decode")
        return runWork(argc, argv);
    if (first == "keygen")
        return runKeygen(argc);
    // Options of the toolkit (-platform, -style, ...) and a file name go to the window.
    if (first.starts_with("--"))
        return usageError("неизвестный параметр " + std::string(first) + ".");
    return std::nullopt;
}

int windowArgumentsError()
{
    return usageError("окну передаётся не больше одного файла.");
}

} // namespace tessik
