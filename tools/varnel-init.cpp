// SPDX-License-Identifier: GPL-3.0-or-later
// varnel-init DIR [--questions FILE]
// Prepares DIR for the access shell: the service folder Sh in its at-rest form and the working
// folders A to E. The administrator password is asked on the terminal, or read as one line from
// standard input when that is not a terminal.
// varnel-init --print-log | --verify | --reset-admin DIR
// The administrator's commands on a prepared folder: --verify and --reset-admin work on a folder
// at rest, refuse one that a running shell holds and never write a plain service file (see
// shell/SealedFolder.h); --print-log reads the log as it stands, also while a shell runs, and
// takes no lock and writes nothing.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "runtime/BinaryFile.h"
#include "runtime/Clock.h"
#include "runtime/DateTime.h"
#include "runtime/ErrorMeanings.h"
#include "runtime/Process.h"
#include "runtime/Random.h"
#include "runtime/RuntimeError.h"
#include "runtime/SettingsFile.h"
#include "runtime/ShellQuote.h"
#include "runtime/TextFile.h"
#include "runtime/Version.h"
#include "runtime/Wipe.h"
#include "shell/Provisioning.h"
#include "shell/Rules.h"
#include "shell/SealedFolder.h"
#include "shell/ServiceFiles.h"
#include "shell/StartFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "Использование: varnel-init ПАПКА [--questions ФАЙЛ]\n"
                               "       varnel-init --print-log ПАПКА\n"
                               "       varnel-init --verify ПАПКА\n"
                               "       varnel-init --reset-admin ПАПКА\n"
                               "       varnel-init --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Готовит папку для оболочки varnel и обслуживает её служебную папку Sh.\n"
    "\n"
    "  ПАПКА                создать в ПАПКЕ служебную папку Sh и рабочие папки A-E\n"
    "  --questions ФАЙЛ     контрольные вопросы из ФАЙЛА, по одному в строке\n"
    "  --print-log ПАПКА    вывести журнал предупреждений\n"
    "  --verify ПАПКА       проверить служебные файлы и подпись регистрационного журнала\n"
    "  --reset-admin ПАПКА  задать администратору новый пароль\n"
    "  --help               эта справка\n"
    "  --version            версия\n"
    "\n"
    "Пароль спрашивается на терминале без отображения, дважды; если стандартный ввод не\n"
    "терминал, он читается из него одной строкой. Команды --verify и --reset-admin не\n"
    "работают с папкой, открытой запущенной оболочкой; --print-log выводит журнал\n"
    "и во время её работы, ничего не меняя.\n"
    "Код выхода: 0 - успех, 1 - ошибка (причина в stderr), 2 - неверная командная строка.\n";

void stripLineEnd(std::string& line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

// The terminal's settings while echo is off, put back if the person interrupts the prompt.
termios g_savedTerminal{};
volatile std::sig_atomic_t g_echoOff = 0;

void restoreTerminalAndExit(int signal)
{
    if (g_echoOff != 0)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One line from standard input, without echo when it is a terminal.
std::optional<std::string> readSecretLine(const char* prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        // Echo goes off before the prompt shows, so nothing typed after it is echoed.
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        g_savedTerminal = saved;
        g_echoOff = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::cerr << prompt << std::flush;
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        g_echoOff = 0;
    }
    if (!got) {
        runtime::secureWipe(line);
        return std::nullopt;
    }
    stripLineEnd(line);
    return line;
}

// How often a person on a terminal may try to give the password.
constexpr int kPasswordAttempts = 3;

// The administrator password: one line of standard input when that is not a terminal; on a
// terminal asked twice without echo, and asked again, up to kPasswordAttempts times, when the two
// differ or its length is not allowed. Nothing, once it has said why, when no password came.
std::optional<std::string> askPassword()
{
    const std::string prompt = "Пароль администратора (" + varnel::passwordRangeText() + "): ";
    if (::isatty(STDIN_FILENO) == 0) {
        std::optional<std::string> line = readSecretLine(prompt.c_str());
        if (!line)
            std::cerr << "varnel-init: пароль не введён.\n";
        return line;
    }
    for (int attempt = 1; attempt <= kPasswordAttempts; ++attempt) {
        const char* again = attempt < kPasswordAttempts ? " Попробуйте ещё раз.\n" : "\n";
        std::optional<std::string> first = readSecretLine(prompt.c_str());
        if (!first) {
            std::cerr << "varnel-init: пароль не введён.\n";
            return std::nullopt;
        }
        if (!varnel::passwordLengthAllowed(*first)) {
            runtime::secureWipe(*first);
            std::cerr << "varnel-init: пароль администратора должен содержать "
                      << varnel::passwordLengthText() << "." << again;
            continue;
        }
        std::optional<std::string> second = readSecretLine("Повторите пароль: ");
        if (!second) {
            runtime::secureWipe(*first);
            std::cerr << "varnel-init: пароль не введён.\n";
            return std::nullopt;
        }
        const bool same = *second == *first;
        runtime::secureWipe(*second);
        if (same)
            return first;
        runtime::secureWipe(*first);
        std::cerr << "varnel-init: пароли не совпадают." << again;
    }
    std::cerr << "varnel-init: пароль не задан: " << kPasswordAttempts << " попытки не удались.\n";
    return std::nullopt;
}

// The command that starts the shell: "varnel" where that name finds the shell beside this
// program (an installation), else the shell's own path (a build tree, or a folder not on PATH).
std::string shellCommand()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "varnel";
    const fs::path beside = self.parent_path() / "varnel";
    if (::access(beside.c_str(), X_OK) != 0)
        return "varnel";
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // An empty entry is the current folder, as for the shell that runs the command.
        const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / "varnel";
        if (::access(candidate.c_str(), X_OK) == 0)
            return fs::equivalent(candidate, beside, ec) ? "varnel"
                                                         : runtime::shellQuoted(beside.string());
        if (colon == std::string_view::npos)
            break;
        dirs.remove_prefix(colon + 1);
    }
    return runtime::shellQuoted(beside.string());
}

// A file of questions larger than this holds no list of questions that a person wrote.
constexpr std::uint64_t kQuestionFileLimit = 1 << 20;

// The questions of the file the person named, one a line, blank lines left out. The file is read
// as any file the person names: a link followed, a pipe (<(...)) read to its end, nothing that
// would wait in its open (a FIFO nobody writes to reads as empty), and never past the limit.
// Throws ProvisionError, naming the file, when it cannot be read.
std::vector<std::string> readQuestions(const fs::path& file)
{
    runtime::WholeFile whole = runtime::readWholeRegular(file, kQuestionFileLimit,
                                                         {.followLinks = true, .acceptPipe = true});
    const std::string name = "Файл вопросов " + runtime::shownPath(file).string();
    using Outcome = runtime::WholeFile::Outcome;
    switch (whole.outcome) {
    case Outcome::Read:
        break;
    case Outcome::Missing:
        throw varnel::ProvisionError(name + " не найден.");
    case Outcome::NotRegular:
        throw varnel::ProvisionError(name + " — не файл и не канал, а папка или устройство.");
    case Outcome::TooLarge:
        throw varnel::ProvisionError(name + " больше " + std::to_string(kQuestionFileLimit >> 20) +
                                     " МиБ: это не список вопросов.");
    default:
        throw varnel::ProvisionError(
            name + " не читается. " +
            runtime::errorMeaning(runtime::ioErrorFromErrno(whole.error).what()));
    }
    std::vector<std::string> questions;
    for (std::string& line : runtime::textLines(whole.bytes))
        if (line.find_first_not_of(" \t") != std::string::npos)
            questions.push_back(std::move(line));
    return questions;
}

// A line of the log as it goes to the terminal: the shell writes none with a control character,
// so one that is there (a damaged or foreign file) is shown as \xNN and can move no cursor.
std::string printable(const std::string& line)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

void reportFindings(const std::vector<varnel::FolderFinding>& findings)
{
    for (const varnel::FolderFinding& finding : findings)
        std::cerr << "varnel-init: " << finding.file << ": " << finding.what << "\n";
}

int printLog(const fs::path& dir)
{
    std::vector<varnel::FolderFinding> findings;
    const std::vector<std::string> lines = varnel::currentWarningsLog(dir, findings);
    for (const std::string& line : lines)
        std::cout << printable(line) << "\n";
    std::cout.flush();
    if (lines.empty())
        std::cerr << "varnel-init: журнал предупреждений пуст.\n";
    reportFindings(findings);
    return findings.empty() && std::cout ? 0 : 1;
}

int verify(const fs::path& dir)
{
    const std::vector<varnel::FolderFinding> findings = varnel::SealedFolder(dir).verify();
    if (!findings.empty()) {
        reportFindings(findings);
        std::cerr << "varnel-init: служебная папка " << (dir / varnel::files::Sh).string()
                  << " не в порядке.\n";
        return 1;
    }
    std::cout << "Служебная папка " << (dir / varnel::files::Sh).string()
              << " в порядке: все запечатанные файлы расшифровываются ключом папки, "
                 "регистрационный журнал совпадает со своей подписью.\n";
    return 0;
}

int resetAdmin(const fs::path& dir)
{
    // The folder is held from before the question, so no shell starts on it while it is asked.
    varnel::SealedFolder folder(dir);
    std::optional<std::string> password = askPassword();
    if (!password) {
        std::cerr << "varnel-init: ничего не изменено.\n";
        return 1;
    }
    const runtime::WipeOnExit wipePassword(*password);
    if (!varnel::passwordLengthAllowed(*password)) {
        std::cerr << "varnel-init: пароль администратора должен содержать "
                  << varnel::passwordLengthText() << "; ничего не изменено.\n";
        return 1;
    }
    runtime::FileClock clock(varnel::clockFolder(dir));
    const std::vector<varnel::FolderFinding> findings = folder.resetAdminPassword(*password, clock);
    reportFindings(findings);
    std::cout
        << "Пароль администратора (Admin) заменён; в журнал предупреждений записано об этом.\n";
    return 0;
}

// The administrator's commands on a prepared folder: `command DIR`, nothing else.
std::optional<int> folderCommand(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    const std::string command = argv[1];
    int (*body)(const fs::path&) = nullptr;
    if (command == "--print-log")
        body = printLog;
    else if (command == "--verify")
        body = verify;
    else if (command == "--reset-admin")
        body = resetAdmin;
    else
        return std::nullopt;
    if (argc != 3 || argv[2][0] == '\0') {
        std::cerr << "varnel-init: команде " << command << " нужна одна папка.\n" << kUsage;
        return 2;
    }
    try {
        return body(argv[2]);
    } catch (const runtime::RuntimeError& e) {
        // A run-time text ("File access denied") gets its Russian meaning and the line that
        // names the file, as an error box shows them.
        std::string text = runtime::withErrorMeaning(runtime::errorBoxText(e));
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 3)
            text.replace(at, 1, "\n  ");
        std::cerr << "varnel-init: " << text << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "varnel-init: " << e.what() << "\n";
        return 1;
    }
}

int run(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage << kHelp;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "varnel-init " << runtime::suiteVersion() << "\n";
            return 0;
        }
    }
    if (const std::optional<int> status = folderCommand(argc, argv))
        return *status;

    std::optional<fs::path> dir;
    std::optional<fs::path> questionFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--questions" && i + 1 < argc) {
            questionFile = argv[++i];
        } else if (!dir && !arg.empty() && arg[0] != '-') {
            dir = arg;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (!dir) {
        std::cerr << kUsage;
        return 2;
    }

    // Everything that stands in the way is said before the password is asked.
    const fs::path sh = *dir / varnel::files::Sh;
    varnel::ProvisionOptions options;
    try {
        varnel::checkProvisionable(*dir);
        options.questions =
            questionFile ? readQuestions(*questionFile) : varnel::defaultQuestions();
    } catch (const std::exception& e) {
        std::cerr << "varnel-init: " << e.what() << "\n";
        return 1;
    }
    if (options.questions.empty()) {
        std::cerr << "varnel-init: в файле " << questionFile->string()
                  << " нет ни одного вопроса.\n";
        return 1;
    }

    std::optional<std::string> password = askPassword();
    if (!password) {
        std::cerr << "varnel-init: папка не подготовлена.\n";
        return 1;
    }
    // Copied, not moved: a move may leave the characters behind in the source's own buffer,
    // which the wipe then would not reach.
    options.adminPassword = *password;
    runtime::secureWipe(*password);
    if (!varnel::passwordLengthAllowed(options.adminPassword)) {
        runtime::secureWipe(options.adminPassword);
        std::cerr << "varnel-init: пароль администратора должен содержать "
                  << varnel::passwordLengthText() << ".\n";
        return 1;
    }

    int status = 0;
    try {
        options.keyDigits = runtime::secureDigitKey();
        const runtime::DateTime now = varnel::provision(*dir, options);
        fs::path folder = fs::absolute(*dir).lexically_normal();
        if (folder.has_parent_path() && folder.filename().empty())
            folder = folder.parent_path();
        std::cout << "Служебная папка подготовлена: " << sh.string() << "\n"
                  << "Рабочие папки A, B, C, D, E: " << dir->string() << "\n"
                  << "Администратор: Admin\n"
                  << "Контрольных вопросов: " << options.questions.size() << "\n"
                  << "Ключ шифрования действует до "
                  << runtime::dateTimeToStr(now + varnel::kKeyLifeDays) << "\n"
                  << "Запуск оболочки в этой папке:\n"
                  << "  " << shellCommand() << " " << runtime::shellQuoted(folder.string()) << "\n"
                  << "Для пункта меню строка " << varnel::kFolderKey << "="
                  << runtime::iniQuoted(folder.string()) << " в файле "
                  << varnel::shellSettingsFile().string() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "varnel-init: " << e.what() << "\n";
        status = 1;
    }
    runtime::secureWipe(options.adminPassword);
    runtime::secureWipe(options.keyDigits);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    runtime::forbidCoreDumps();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal, restoreTerminalAndExit);
    return run(argc, argv);
}
