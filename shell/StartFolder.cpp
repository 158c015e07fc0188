// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/StartFolder.h"

#include <cstdlib>
#include <system_error>

#include "runtime/SettingsFile.h"
#include "runtime/Version.h"

namespace varnel {

namespace {

namespace fs = std::filesystem;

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
    if (text == "~" || text.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0')
            return fs::path(home) / text.substr(text.size() > 1 ? 2 : 1);
    }
    return text;
}

constexpr const char* kHelp =
    "\n"
    "Оболочка доступа: вход по логину и паролю, аутентификационный вопрос, рабочие папки A-E.\n"
    "\n"
    "Оболочка работает в ПАПКЕ; без неё - в папке параметра Folder файла настроек\n"
    "~/.config/varnel/settings.ini, а без него - в текущей папке. В папке должны быть\n"
    "служебная папка Sh и рабочие папки A-E: их готовит команда varnel-init ПАПКА.\n"
    "\n"
    "  --help     эта справка\n"
    "  --version  версия\n"
    "\n"
    "Подробнее: man varnel.\n";

} // namespace

fs::path shellSettingsFile()
{
    return runtime::settingsFileOf("varnel");
}

std::optional<std::string> informationRequested(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help")
            return std::string(kUsage) + kHelp;
        if (arg == "--version")
            return "varnel " + std::string(runtime::suiteVersion()) + "\n";
    }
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
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            result.refusal = refused(kUsage, 0);
            return result;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            result.refusal = refused("varnel: неизвестный параметр " + arg + ".\n" + kUsage, 2);
            return result;
        } else if (result.folder) {
            result.refusal = refused("varnel: лишний аргумент " + arg +
                                         ": оболочка работает в одной папке.\n" + kUsage,
                                     2);
            return result;
        } else {
            result.folder = arg;
        }
    }
    return result;
}

} // namespace

std::optional<StartFolder> commandLineError(const std::vector<std::string>& args)
{
    std::optional<StartFolder> refusal = folderGiven(args).refusal;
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
    const std::optional<std::string>& given = named.folder;

    StartFolder result;
    if (given) {
        result.folder = *given;
    } else if (setting && !setting->empty()) {
        result.folder = expandHome(*setting);
        result.fromSetting = true;
    } else {
        result.folder = ".";
    }

    std::error_code ec;
    if (!fs::is_directory(result.folder, ec)) {
        const std::string name = result.folder.string();
        const std::string what = fs::exists(result.folder, ec) ? name + " не является папкой"
                                                               : "папка " + name + " не существует";
        if (result.fromSetting)
            return refused("varnel: " + what + " (параметр " + kFolderKey + " в файле " +
                               settingsFile + ").\n",
                           2, true);
        return refused("varnel: " + what + ".\n" + kUsage, 2);
    }
    return result;
}

} // namespace varnel
