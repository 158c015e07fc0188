// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/Cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <vector>

#include "encryptor/Encryptor.h"
#include "encryptor/EncryptorUi.h"
#include "encryptor/SignalCleanup.h"
#include "runtime/BinaryFile.h"
#include "runtime/Convert.h"
#include "runtime/Messages.h"
#include "runtime/RuntimeError.h"
#include "runtime/Version.h"
#include "runtime/Wipe.h"

namespace tessik {

const char* const kCommandLineHelp =
    "Использование:\n"
    "    tessik encode [--key КЛЮЧ | --key-file ФАЙЛ] [--force] ВХОД ВЫХОД\n"
    "    tessik decode [--key КЛЮЧ | --key-file ФАЙЛ] [--force] ВХОД ВЫХОД\n"
    "    tessik [ФАЙЛ]   окно программы\n"
    "\n"
    "Параметры:\n"
    "    --key КЛЮЧ        Ключ: десятичное число, отрицательное, или шестнадцатеричное с $ или "
    "0x.\n"
    "    --key-file ФАЙЛ   Ключ из первой строки файла.\n"
    "    --force           На вопросы (текст не вернётся байт в байт, подпись не совпала)\n"
    "                      отвечать «продолжить». Отказы --force не отменяет.\n"
    "    --help            Эта справка.\n"
    "    --version         Версия.\n"
    "\n"
    "encode записывает подпись рядом с ВЫХОДОМ дважды: в ВЫХОД.sig и в signature.ini\n"
    "(там подпись последнего кодирования в папку). decode сверяет текст с ВХОД.sig,\n"
    "а без неё или при несовпадении с signature.ini рядом с ВХОДОМ.\n"
    "Без --key и --key-file берётся DefaultKey из\n"
    "~/.config/tessik/settings.ini, а без него ключ поставки, который известен всем:\n"
    "кодирование под ним без --force ничего не пишет и завершается с кодом 1.\n"
    "\n"
    "Коды выхода: 0 готово, 1 ошибка или отказ, 2 неверный вызов.\n";

namespace {

constexpr const char* kProgram = "tessik: ";
// The most of a key file that is read.
constexpr std::size_t kSmallFileLimit = std::size_t{64} * 1024;

void say(const std::string& text)
{
    std::string line = kProgram + text + "\n";
    std::fputs(line.c_str(), stderr);
}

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
    ~TerminalProgress() override
    {
        if (m_shown >= 0)
            std::fputs("\n", stderr);
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool report(std::uint64_t done, std::uint64_t total) override
    {
        const int percent =
            total == 0 ? 100 : static_cast<int>(std::min(done, total) * 100 / total);
        if (percent != m_shown) {
            m_shown = percent;
            std::fprintf(stderr, "\r%s %3d%%", m_label.c_str(), percent);
            std::fflush(stderr);
        }
        return true;
    }

private:
    std::string m_label;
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
    std::unique_ptr<cipher::Progress> startProgress(const std::string& label,
                                                    std::uint64_t) override
    {
        if (::isatty(STDERR_FILENO) != 1)
            return nullptr;
        return std::make_unique<TerminalProgress>(label);
    }
    runtime::Messages& messages() override { return m_messages; }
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
    StderrMessages m_messages;
};

// The first bytes of a small regular file; nothing when it cannot be read.
std::optional<std::string> readSmallFile(const std::filesystem::path& path)
{
    try {
        std::optional<runtime::BinaryFile> file = runtime::BinaryFile::openReadRegular(path);
        if (!file)
            return std::nullopt;
        std::string text(kSmallFileLimit, '\0');
        std::size_t got = 0;
        for (std::size_t n = 1; n > 0 && got < text.size(); got += n)
            n = file->read(text.data() + got, text.size() - got);
        file->close();
        text.resize(got);
        return text;
    } catch (const runtime::RuntimeError&) {
        return std::nullopt;
    }
}

constexpr const char* kKeyForms =
    "нужно целое число: десятичное, отрицательное или шестнадцатеричное с $ или 0x";

struct Arguments {
    bool encode = true;
    std::optional<std::string> key;
    std::optional<std::filesystem::path> keyFile;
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
        std::optional<std::string> text = readSmallFile(*args.keyFile);
        if (!text) {
            say("файл ключа " + runtime::shownPath(*args.keyFile).string() +
                " не прочитать: его нет, или это не обычный файл.");
            return 1;
        }
        std::string line = text->substr(0, text->find('\n'));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        runtime::secureWipe(*text);
        try {
            key = runtime::strToInt64(line);
        } catch (const runtime::ConvertError&) {
            runtime::secureWipe(line);
            say("первая строка файла ключа " + runtime::shownPath(*args.keyFile).string() +
                " — не ключ (" + kKeyForms + ").");
            return 1;
        }
        runtime::secureWipe(line);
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
    say("внимание: ключ не задан (--key, --key-file или DefaultKey в файле настроек), и "
        "используется ключ поставки. Он опубликован: закодированное им прочтёт любой.");
    return std::nullopt;
}

// Hides a key given on the command line from the process list.
void hideArgument(char* arg) noexcept
{
    const std::size_t n = std::strlen(arg);
    std::memset(arg, 'x', n);
}

int runWork(int argc, char** argv)
{
    Arguments args;
    args.encode = std::strcmp(argv[1], "encode") == 0;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (arg == name) {
                if (i + 1 >= argc)
                    return std::nullopt;
                return std::string(argv[++i]);
            }
            return std::string(arg.substr(name.size() + 1));
        };
        if (options && (arg == "--key" || arg.starts_with("--key="))) {
            if (args.key || args.keyFile)
                return usageError("ключ задаётся один раз: --key или --key-file.");
            const int at = arg == "--key" ? i + 1 : i;
            args.key = value("--key");
            if (!args.key)
                return usageError("--key: нет ключа.");
            hideArgument(argv[at] + (arg == "--key" ? 0 : std::strlen("--key=")));
        } else if (options && (arg == "--key-file" || arg.starts_with("--key-file="))) {
            if (args.key || args.keyFile)
                return usageError("ключ задаётся один раз: --key или --key-file.");
            std::optional<std::string> file = value("--key-file");
            if (!file)
                return usageError("--key-file: нет имени файла.");
            args.keyFile = *file;
        } else if (options && arg == "--force") {
            args.force = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            return usageError("неизвестный параметр " + std::string(arg) + ".");
        } else {
            args.names.emplace_back(std::string(arg));
        }
    }
    if (args.names.size() != 2)
        return usageError(std::string(args.encode ? "encode" : "decode") +
                          ": нужны два имени файла, ВХОД и ВЫХОД.");

    CommandLineUi ui(args.names[0], args.names[1], args.force);
    Encryptor encryptor(ui);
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

} // namespace

std::optional<int> runCommandLine(int argc, char** argv)
{
    installSignalCleanup();
    if (argc < 2)
        return std::nullopt;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        if (argc != 2)
            return usageError("--help не принимает аргументов.");
        std::fputs(kCommandLineHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (first == "--version") {
        if (argc != 2)
            return usageError("--version не принимает аргументов.");
        std::printf("tessik %.*s\n", static_cast<int>(runtime::suiteVersion().size()),
                    runtime::suiteVersion().data());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (first == "encode" || first == "decode")
        return runWork(argc, argv);
    // Options of the toolkit (-platform, -style, ...) and a file name go to the window.
    if (first.starts_with("--"))
        return usageError("неизвестный параметр " + std::string(first) + ".");
    return std::nullopt;
}

} // namespace tessik
