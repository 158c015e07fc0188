// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/StartFolder.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "runtime/Options.h"
#include "runtime/SettingsFile.h"
#include "runtime/Version.h"

namespace varnel {

namespace {

namespace fs = std::filesystem;

// Decides which folder the shell runs in, or which text and exit status end the run instead. The
// option table drives both parsing and help text. folderGiven turns the arguments into either a
// folder or a refusal, and chooseStartFolder adds the setting and the current folder as fallbacks
// before testing that the folder exists. A refusal is a StartFolder with a message and no folder;
// help and version travel the same way with status 0, so callers must look at the status to tell
// them from errors.
StartFolder refused(std::string message, int status, bool fromSetting = false)
{
    StartFolder result;
    result.message = std::move(message);
    result.exitStatus = status;
    result.fromSetting = fromSetting;
    return result;
}

// "~" and "~/..." of a setting as in a shell: the home folder.
fs::path expandHome(const std::string& text)
{
    // Only the bare tilde and "~/" are expanded; "~name/x" stays literal. With HOME at /home/u,
    // "~/work" drops two characters and gives /home/u/work, while "~" drops its only one. When
    // HOME is unset or empty the text is returned unchanged.
    if (text == "~" || text.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0')
            return fs::path(home) / text.substr(text.size() > 1 ? 2 : 1);
    }
    return text;
}

enum Row { Help, Version };

constexpr runtime::Option kRows[] = {
    runtime::Option::information(Help, "--help", "-h", "эта справка"),
    runtime::Option::information(Version, "--version", {}, "версия"),
};

constexpr runtime::OptionTable kTable{
    .usage = kUsage,
    .preamble =
        "Оболочка доступа: вход по логину и паролю, аутентификационный вопрос, рабочие папки "
        "A-E.\n"
        "\n"
        "Оболочка работает в ПАПКЕ; без неё - в папке параметра Folder файла настроек\n"
        "~/.config/varnel/settings.ini, а без него - в текущей папке. В папке должны быть\n"
        "служебная папка Sh и рабочие папки A-E: их готовит команда varnel-init ПАПКА.\n",
    .rows = kRows,
    .epilogue = "Подробнее: man varnel.\n",
};

// What an Information row prints.
std::string information(const runtime::Option& row)
{
    // Every row other than Help prints the version, so a new information row needs its own branch
    // here.
    if (row.id == Help)
        return runtime::helpText(kTable);
    return "varnel " + std::string(runtime::suiteVersion()) + "\n";
}

} // namespace

fs::path shellSettingsFile()
{
    return runtime::settingsFileOf("varnel");
}

fs::path knownFolder(const fs::path& root)
{
    std::error_code ec;
    fs::path folder = fs::absolute(root, ec);
    if (ec)
        folder = root;
    // Purely textual: "/a/./b/" becomes "/a/b/", and "x/.." is dropped without following symbolic
    // links.
    folder = folder.lexically_normal();
    // A final "/" leaves an empty filename, so the parent of "/a/b/" is "/a/b". The root "/" is
    // its own parent and stays whole.
    if (folder.has_parent_path() && folder.filename().empty())
        folder = folder.parent_path();
    return folder;
}

const runtime::OptionTable& commandLineOptions()
{
    return kTable;
}

std::optional<std::string> informationRequested(const std::vector<std::string>& args)
{
    const std::vector<std::string_view> words(args.begin(), args.end());
    if (const runtime::Option* row = runtime::informationRequested(kTable, words))
        return information(*row);
    return std::nullopt;
}

namespace {

// The folder a command line names, or why it names none that can be used.
struct GivenFolder {
    std::optional<std::string> folder;
    std::optional<StartFolder> refusal;
};

GivenFolder folderGiven(const std::vector<std::string>& args)
{
    GivenFolder result;
    // The views point into `args`, so whatever outlives this call is copied into a string below.
    const std::vector<std::string_view> words(args.begin(), args.end());
    const runtime::ParsedCommandLine parsed = runtime::parseCommandLine(kTable, words, 1);
    // Only --help and --version are options, and either answers before anything else.
    if (!parsed.options.empty()) {
        result.refusal = refused(information(*parsed.options.front().option), 0);
        return result;
    }
    using Error = runtime::ParsedCommandLine::Error;
    if (parsed.error == Error::Unknown) {
        result.refusal =
            refused("varnel: неизвестный параметр " + std::string(parsed.word) + ".\n" + kUsage, 2);
        return result;
    }
    if (parsed.error == Error::ExtraOperand) {
        result.refusal = refused("varnel: лишний аргумент " + std::string(parsed.word) +
                                     ": оболочка работает в одной папке.\n" + kUsage,
                                 2);
        return result;
    }
    if (!parsed.operands.empty())
        result.folder = std::string(parsed.operands.front());
    return result;
}

} // namespace

std::optional<StartFolder> commandLineError(const std::vector<std::string>& args)
{
    std::optional<StartFolder> refusal = folderGiven(args).refusal;
    // Status 0 marks a help or version text, which is no usage error.
    if (refusal && refusal->exitStatus == 0)
        return std::nullopt;
    return refusal;
}

StartFolder chooseStartFolder(const std::vector<std::string>& args,
                              const std::optional<std::string>& setting,
                              const std::string& settingsFile)
{
    GivenFolder named = folderGiven(args);
    if (named.refusal)
        return *named.refusal;
    // An operand wins even when it is empty: it then fails the directory test below instead of
    // falling back to the setting.
    const std::optional<std::string>& given = named.folder;

    StartFolder result;
    if (given) {
        result.folder = *given;
    } else if (setting && !setting->empty()) {
        // Only the setting needs this, since a command-line tilde is normally expanded by the
        // calling shell.
        result.folder = expandHome(*setting);
        result.fromSetting = true;
    } else {
        result.folder = ".";
    }

    std::error_code ec;
    // The error_code overload returns false on failure instead of throwing, so an unreadable path
    // is refused too.
    if (!fs::is_directory(result.folder, ec)) {
        const std::string name = result.folder.string();
        const std::string what = fs::exists(result.folder, ec) ? name + " не является папкой"
                                                               : "папка " + name + " не существует";
        // The person typed no folder here, so the message names the setting and its file in place
        // of the usage. The flag is passed on because refused() builds a new result.
        if (result.fromSetting)
            return refused("varnel: " + what + " (параметр " + kFolderKey + " в файле " +
                               settingsFile + ").\n",
                           2, true);
        return refused("varnel: " + what + ".\n" + kUsage, 2);
    }
    return result;
}

} // namespace varnel
