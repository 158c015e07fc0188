// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/InitCommands.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <ostream>
#include <unistd.h>
#include <vector>

#include "runtime/BinaryFile.h"
#include "runtime/Clock.h"
#include "runtime/DateTime.h"
#include "runtime/ErrorMeanings.h"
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
#include "shell/Warnings.h"

namespace varnel::init {

namespace {

namespace fs = std::filesystem;

enum Row { Folder, Questions, PrintLog, Verify, ResetAdmin, Help, Version };

using runtime::Option;

constexpr const char* kUsage = "Использование: varnel-init ПАПКА [--questions ФАЙЛ]\n"
                               "       varnel-init --print-log ПАПКА\n"
                               "       varnel-init --verify ПАПКА\n"
                               "       varnel-init --reset-admin ПАПКА\n"
                               "       varnel-init --help | --version\n";

constexpr Option kRows[] = {
    Option::operand(Folder, "ПАПКА", "создать в ПАПКЕ служебную папку Sh и рабочие папки A-E"),
    Option::withValue(Questions, "--questions", "ФАЙЛ",
                      "контрольные вопросы из ФАЙЛА, по одному в строке"),
    Option::withValue(PrintLog, "--print-log", "ПАПКА", "вывести журнал предупреждений"),
    Option::withValue(Verify, "--verify", "ПАПКА",
                      "проверить служебные файлы и подпись регистрационного журнала"),
    Option::withValue(ResetAdmin, "--reset-admin", "ПАПКА", "задать администратору новый пароль"),
    Option::information(Help, "--help", "-h", "эта справка"),
    Option::information(Version, "--version", {}, "версия"),
};

constexpr runtime::OptionTable kTable{
    .usage = kUsage,
    .preamble = "Готовит папку для оболочки varnel и обслуживает её служебную папку Sh.\n",
    .rows = kRows,
    .epilogue =
        "Пароль спрашивается на терминале без отображения, дважды; если стандартный ввод не\n"
        "терминал, он читается из него одной строкой. Команды --verify и --reset-admin не\n"
        "работают с папкой, открытой запущенной оболочкой; --print-log выводит журнал\n"
        "и во время её работы, ничего не меняя.\n"
        "Код выхода: 0 - успех, 1 - ошибка (причина в stderr), 2 - неверная командная строка.\n",
};

// Why a password of the wrong length is refused, as it follows "varnel-init: ".
std::string passwordLengthRefusal()
{
    return "пароль администратора должен содержать " + varnel::passwordLengthText();
}

// How often a person on a terminal may try to give the password.
constexpr int kPasswordAttempts = 3;

// The administrator password: one line of standard input when that is not a terminal; on a
// terminal asked twice without echo, and asked again, up to kPasswordAttempts times, when the two
// differ or its length is not allowed. Nothing, once it has said why, when no password came.
std::optional<std::string> askPassword(Terminal& terminal)
{
    const std::string prompt = "Пароль администратора (" + varnel::passwordRangeText() + "): ";
    if (!terminal.interactive()) {
        std::optional<std::string> line = terminal.readSecretLine(prompt);
        if (!line)
            terminal.err() << "varnel-init: пароль не введён.\n";
        return line;
    }
    for (int attempt = 1; attempt <= kPasswordAttempts; ++attempt) {
        const char* again = attempt < kPasswordAttempts ? " Попробуйте ещё раз.\n" : "\n";
        std::optional<std::string> first = terminal.readSecretLine(prompt);
        if (!first) {
            terminal.err() << "varnel-init: пароль не введён.\n";
            return std::nullopt;
        }
        if (!varnel::passwordLengthAllowed(*first)) {
            runtime::secureWipe(*first);
            terminal.err() << "varnel-init: " << passwordLengthRefusal() << "." << again;
            continue;
        }
        std::optional<std::string> second = terminal.readSecretLine("Повторите пароль: ");
        if (!second) {
            runtime::secureWipe(*first);
            terminal.err() << "varnel-init: пароль не введён.\n";
            return std::nullopt;
        }
        const bool same = *second == *first;
        runtime::secureWipe(*second);
        if (same)
            return first;
        runtime::secureWipe(*first);
        terminal.err() << "varnel-init: пароли не совпадают." << again;
    }
    terminal.err() << "varnel-init: пароль не задан: " << kPasswordAttempts
                   << " попытки не удались.\n";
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

void reportFindings(const std::vector<varnel::FolderFinding>& findings, Terminal& terminal)
{
    for (const varnel::FolderFinding& finding : findings)
        terminal.err() << "varnel-init: " << finding.file << ": " << finding.what << "\n";
}

int printLog(const fs::path& dir, Terminal& terminal)
{
    std::vector<varnel::FolderFinding> findings;
    const std::vector<std::string> lines = varnel::currentWarningsLog(dir, findings);
    for (const std::string& line : lines)
        terminal.out() << printableLine(line) << "\n";
    terminal.out().flush();
    if (lines.empty())
        terminal.err() << "varnel-init: журнал предупреждений пуст.\n";
    reportFindings(findings, terminal);
    return findings.empty() && terminal.out() ? 0 : 1;
}

int verify(const fs::path& dir, Terminal& terminal)
{
    const std::vector<varnel::FolderFinding> findings = varnel::SealedFolder(dir).verify();
    if (!findings.empty()) {
        reportFindings(findings, terminal);
        terminal.err() << "varnel-init: служебная папка " << (dir / varnel::files::Sh).string()
                       << " не в порядке.\n";
        return 1;
    }
    terminal.out() << "Служебная папка " << (dir / varnel::files::Sh).string()
                   << " в порядке: все запечатанные файлы расшифровываются ключом папки, "
                      "регистрационный журнал совпадает со своей подписью.\n";
    return 0;
}

int resetAdmin(const fs::path& dir, Terminal& terminal)
{
    // The folder is held from before the question, so no shell starts on it while it is asked.
    varnel::SealedFolder folder(dir);
    std::optional<std::string> password = askPassword(terminal);
    if (!password) {
        terminal.err() << "varnel-init: ничего не изменено.\n";
        return 1;
    }
    const runtime::WipeOnExit wipePassword(*password);
    if (!varnel::passwordLengthAllowed(*password)) {
        terminal.err() << "varnel-init: " << passwordLengthRefusal() << "; ничего не изменено.\n";
        return 1;
    }
    runtime::FileClock clock(varnel::clockFolder(dir));
    const std::vector<varnel::FolderFinding> findings = folder.resetAdminPassword(*password, clock);
    reportFindings(findings, terminal);
    terminal.out() << "Пароль администратора (" << kAdminLogin
                   << ") заменён; в журнал предупреждений записано об этом.\n";
    return 0;
}

// The administrator's commands on a prepared folder: `command DIR`, nothing else; nothing when
// the first word is no such command.
std::optional<int> folderCommand(std::span<const std::string_view> args, Terminal& terminal)
{
    const Option* row = args.empty() ? nullptr : runtime::findOption(kTable, args.front());
    int (*body)(const fs::path&, Terminal&) = nullptr;
    switch (row == nullptr ? Folder : row->id) {
    case PrintLog:
        body = printLog;
        break;
    case Verify:
        body = verify;
        break;
    case ResetAdmin:
        body = resetAdmin;
        break;
    default:
        return std::nullopt;
    }
    if (args.size() != 2 || args[1].empty()) {
        terminal.err() << "varnel-init: команде " << row->name << " нужна одна папка.\n" << kUsage;
        return 2;
    }
    try {
        return body(fs::path(args[1]), terminal);
    } catch (const runtime::RuntimeError& e) {
        // A run-time text ("File access denied") gets its Russian meaning and the line that
        // names the file, as an error box shows them.
        std::string text = runtime::withErrorMeaning(runtime::errorBoxText(e));
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 3)
            text.replace(at, 1, "\n  ");
        terminal.err() << "varnel-init: " << text << "\n";
        return 1;
    } catch (const std::exception& e) {
        terminal.err() << "varnel-init: " << e.what() << "\n";
        return 1;
    }
}

// The working folders as a list: "A, B, C, D, E".
std::string workingFolderList()
{
    std::string list;
    for (const char* folder : kWorkingFolders)
        list.append(list.empty() ? "" : ", ").append(folder);
    return list;
}

// `varnel-init DIR [--questions FILE]`: the folder prepared, and the command that starts the shell
// in it.
int provisionFolder(const fs::path& dir, const std::optional<fs::path>& questionFile,
                    Terminal& terminal)
{
    // Everything that stands in the way is said before the password is asked.
    const fs::path sh = dir / varnel::files::Sh;
    varnel::ProvisionOptions options;
    try {
        varnel::checkProvisionable(dir);
        options.questions =
            questionFile ? readQuestions(*questionFile) : varnel::defaultQuestions();
    } catch (const std::exception& e) {
        terminal.err() << "varnel-init: " << e.what() << "\n";
        return 1;
    }
    if (options.questions.empty()) {
        terminal.err() << "varnel-init: в файле " << questionFile->string()
                       << " нет ни одного вопроса.\n";
        return 1;
    }

    std::optional<std::string> password = askPassword(terminal);
    if (!password) {
        terminal.err() << "varnel-init: папка не подготовлена.\n";
        return 1;
    }
    // Copied, not moved: a move may leave the characters behind in the source's own buffer,
    // which the wipe then would not reach.
    options.adminPassword = *password;
    runtime::secureWipe(*password);
    if (!varnel::passwordLengthAllowed(options.adminPassword)) {
        runtime::secureWipe(options.adminPassword);
        terminal.err() << "varnel-init: " << passwordLengthRefusal() << ".\n";
        return 1;
    }

    int status = 0;
    try {
        options.keyDigits = runtime::secureDigitKey();
        const runtime::DateTime now = varnel::provision(dir, options);
        const fs::path folder = varnel::knownFolder(dir);
        terminal.out() << "Служебная папка подготовлена: " << sh.string() << "\n"
                       << "Рабочие папки " << workingFolderList() << ": " << dir.string() << "\n"
                       << "Администратор: " << kAdminLogin << "\n"
                       << "Контрольных вопросов: " << options.questions.size() << "\n"
                       << "Ключ шифрования действует до "
                       << runtime::dateTimeToStr(now + varnel::kKeyLifeDays) << "\n"
                       << "Запуск оболочки в этой папке:\n"
                       << "  " << shellCommand() << " " << runtime::shellQuoted(folder.string())
                       << "\n"
                       << "Для пункта меню строка " << varnel::kFolderKey << "="
                       << runtime::iniQuoted(folder.string()) << " в файле "
                       << varnel::shellSettingsFile().string() << "\n";
    } catch (const std::exception& e) {
        terminal.err() << "varnel-init: " << e.what() << "\n";
        status = 1;
    }
    runtime::secureWipe(options.adminPassword);
    runtime::secureWipe(options.keyDigits);
    return status;
}

} // namespace

std::optional<std::string> Terminal::readSecretLine(const std::string& /*prompt*/)
{
    std::string line;
    if (!std::getline(m_in, line)) {
        runtime::secureWipe(line);
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

const runtime::OptionTable& commandLineOptions()
{
    return kTable;
}

int run(std::span<const std::string_view> args, Terminal& terminal)
{
    if (const Option* row = runtime::informationRequested(kTable, args)) {
        if (row->id == Help)
            terminal.out() << runtime::helpText(kTable);
        else
            terminal.out() << "varnel-init " << runtime::suiteVersion() << "\n";
        return 0;
    }
    if (const std::optional<int> status = folderCommand(args, terminal))
        return *status;

    // A folder, and the questions' file: a command past the first word is no folder's option.
    const runtime::ParsedCommandLine parsed = runtime::parseCommandLine(kTable, args, 1);
    std::optional<fs::path> questionFile;
    bool wellFormed = parsed.error == runtime::ParsedCommandLine::Error::None &&
                      parsed.operands.size() == 1 && !parsed.operands.front().empty() &&
                      parsed.operands.front().front() != '-';
    for (const runtime::GivenOption& given : parsed.options) {
        if (given.option->id == Questions)
            questionFile = fs::path(given.value);
        else
            wellFormed = false;
    }
    if (!wellFormed) {
        terminal.err() << kUsage;
        return 2;
    }
    return provisionFolder(fs::path(parsed.operands.front()), questionFile, terminal);
}

} // namespace varnel::init
