// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/FolderTexts.h"

#include "runtime/FolderLock.h"

namespace varnel {

namespace fs = std::filesystem;

// Builds the Russian refusals for a working folder that cannot be used, and finds out who holds
// its service folder. The lock's integer mark becomes a FolderHolder in folderHolder, and that
// value then selects the wording in startRefusedText or commandRefusedText. The functions share no
// state and return their texts without showing them.
std::string symlinkedServiceFolderText(const fs::path& sh)
{
    // Normalising is purely textual ("a/./b" becomes "a/b"): the link is not resolved, so the
    // message names the link itself.
    return "Служебная папка " + sh.lexically_normal().string() +
           " — символическая ссылка, а не папка: оболочка и varnel-init работают только в "
           "настоящей служебной папке. Ничего не изменено.";
}

std::string entryKindText(const fs::path& path)
{
    std::error_code ec;
    // The entry itself is examined first, without following a link; fs::status alone would report
    // a link to a folder as a plain folder.
    const fs::file_status entry = fs::symlink_status(path, ec);
    if (fs::is_symlink(entry)) {
        const fs::file_status target = fs::status(path, ec);
        if (!fs::exists(target))
            return "символическая ссылка, которая никуда не ведёт";
        return fs::is_directory(target) ? "символическая ссылка на папку"
                                        : "символическая ссылка не на папку";
    }
    if (fs::is_regular_file(entry))
        return "файл";
    if (fs::is_directory(entry))
        return "папка";
    if (fs::is_fifo(entry))
        return "именованный канал (FIFO)";
    if (fs::is_socket(entry))
        return "сокет";
    if (fs::is_block_file(entry) || fs::is_character_file(entry))
        return "устройство";
    // A path where nothing stands also ends here, since errors are not reported separately.
    return "не папка и не файл";
}

FolderHolder folderHolder(const fs::path& sh)
{
    // The mark is a plain int, so it is matched against the enumerators' values: 1 gives Shell, 2
    // gives Tool, and 0 or an unfamiliar number such as 7 gives Unknown.
    switch (runtime::FolderLock::markOfHolder(sh)) {
    case static_cast<int>(FolderHolder::Shell):
        return FolderHolder::Shell;
    case static_cast<int>(FolderHolder::Tool):
        return FolderHolder::Tool;
    default:
        return FolderHolder::Unknown;
    }
}

std::string startRefusedText(FolderHolder holder)
{
    // Shell leaves the switch for the text at the end, as would a value outside the enumerators.
    switch (holder) {
    case FolderHolder::Shell:
        break;
    case FolderHolder::Tool:
        return "С этой папкой сейчас работает команда varnel-init (подготовка папки, --verify или "
               "--reset-admin). Оболочка не запущена: дождитесь конца команды и запустите "
               "оболочку снова.";
    case FolderHolder::Unknown:
        return "Служебную папку этой папки занимает другой запуск: оболочка varnel или команда "
               "varnel-init. Второй сеанс работы не начат: закройте окно работающей оболочки "
               "или дождитесь конца команды и запустите оболочку снова.";
    }
    return "Оболочка уже запущена с этой папкой. Второй сеанс работы не начат: закройте окно "
           "работающей оболочки или продолжайте работу в нём.";
}

std::string commandRefusedText(FolderHolder holder, const fs::path& dir)
{
    switch (holder) {
    case FolderHolder::Shell:
        break;
    case FolderHolder::Tool:
        return "с папкой " + dir.string() +
               " сейчас работает другая команда varnel-init. Дождитесь её конца и повторите "
               "команду; ничего не изменено.";
    // With no usable mark, the text names both possible holders and the remedy for each.
    case FolderHolder::Unknown:
        return "служебную папку папки " + dir.string() +
               " занимает другой запуск: оболочка varnel или команда varnel-init. Закройте окно "
               "оболочки или дождитесь конца команды и повторите команду; ничего не изменено.";
    }
    return "с папкой " + dir.string() +
           " работает запущенная оболочка varnel. Закройте её окно и повторите команду; ничего "
           "не изменено.";
}

} // namespace varnel
