// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Provisioning.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/Clock.h"
#include "runtime/Convert.h"
#include "runtime/DurableFile.h"
#include "runtime/ErrorMeanings.h"
#include "runtime/FileReplacement.h"
#include "runtime/FolderLock.h"
#include "runtime/Random.h"
#include "runtime/ScopeGuard.h"
#include "runtime/Wipe.h"
#include "shell/FolderTexts.h"
#include "shell/Journal.h"
#include "shell/QuestionFile.h"
#include "shell/Rules.h"
#include "shell/ServiceFiles.h"
#include "shell/ServiceFolder.h"

namespace varnel {

namespace {

namespace fs = std::filesystem;

// The folder in which a new service folder is assembled, beside it: this and six random
// characters, one of its own for each provisioning. Until it is in place it bears a mark that a
// person's folder of that name practically never has, the sticky bit (which changes nothing on a
// folder that only its owner may enter): no folder without it is ever taken for a dead stage.
constexpr std::string_view kStageStem = ".Sh.provisioning-";
constexpr mode_t kStageMode = 0700;
constexpr mode_t kStageMark = S_ISVTX;
// The template of mkdtemp, which puts six characters of its alphabet in place of these.
constexpr std::string_view kStageUnique = "XXXXXX";

// True for a name that mkdtemp may give a stage: the stem and six letters or digits.
bool isStageName(std::string_view name) noexcept
{
    if (name.size() != kStageStem.size() + kStageUnique.size() || !name.starts_with(kStageStem))
        return false;
    for (std::size_t i = kStageStem.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void check(const std::error_code& ec)
{
    if (ec)
        throw runtime::ioErrorFromErrno(ec.value());
}

// A step of provisioning that failed, said in sentences: what could not be done, and what the
// run time's error means. Whatever this run made is gone by the time it is shown.
ProvisionError stepFailed(const std::string& what, const std::exception& error)
{
    std::string meaning = runtime::errorMeaning(error.what());
    if (meaning.empty())
        meaning = runtime::errorBoxText(error.what());
    return ProvisionError("Не удалось " + what + ". " + meaning + " Ничего не изменено.");
}

// Runs one step; a run-time or file-system error that ends it becomes the step's ProvisionError.
template <class Step>
decltype(auto) inProvisionStep(const std::string& what, Step&& step)
{
    try {
        return std::forward<Step>(step)();
    } catch (const ProvisionError&) {
        throw;
    } catch (const runtime::RuntimeError& e) {
        throw stepFailed(what, e);
    } catch (const fs::filesystem_error& e) {
        throw stepFailed(what, runtime::ioErrorFromErrno(e.code().value()));
    }
}

// Makes `dir` and its missing parents, each put in `made` as it is made.
void makeFolders(const fs::path& dir, std::vector<fs::path>& made)
{
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path at = fs::absolute(dir).lexically_normal(); !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, ec)))
            break;
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0) {
            if (errno == EEXIST && fs::is_directory(*it, ec))
                continue; // made meanwhile by someone else: not this run's
            throw runtime::ioErrorFromErrno(errno);
        }
        made.push_back(*it);
    }
}

std::string alreadyThere(const fs::path& sh)
{
    return "Папка " + sh.string() + " уже существует: служебная папка уже подготовлена.";
}

void validate(const ProvisionOptions& options)
{
    if (!passwordLengthAllowed(options.adminPassword))
        throw ProvisionError("Пароль администратора должен содержать " + passwordLengthText() +
                             ".");
    if (options.questions.empty())
        throw ProvisionError("Список контрольных вопросов пуст.");
    for (std::size_t i = 0; i < options.questions.size(); ++i) {
        const std::string& q = options.questions[i];
        const std::string number = std::to_string(i + 1);
        if (q.empty())
            throw ProvisionError("Контрольный вопрос " + number + " пуст.");
        if (q.find_first_of("\r\n\x1A") != std::string::npos)
            throw ProvisionError("Контрольный вопрос " + number + " содержит перевод строки.");
        if (q.size() > kLongestQuestion)
            throw ProvisionError("Контрольный вопрос " + number + " длиннее " +
                                 std::to_string(kLongestQuestion) + " байт.");
    }
    // A new folder's key is a drawn one, as every key the shell writes at a change of the key is.
    // Start-up reads more than that (any whole number of 64 bits in the key file, which a person
    // may have written by hand); that is what the shell reads, not what it makes.
    if (!runtime::isDigitKey(options.keyDigits))
        throw ProvisionError("Ключ администратора должен состоять из " +
                             std::to_string(runtime::kDigitKeyLength) + " цифр от 0 до " +
                             runtime::kDigitKeyHighest + ".");
}

// Seals one plain file of the staging folder into its sealed and signature files and removes it.
void sealInto(const ServiceCipher& folderCipher, const fs::path& stage, const ServiceFile& file)
{
    const fs::path plainPath = stage / file.plain.filename();
    folderCipher.seal(plainPath, stage / file.sealed.filename(), stage / file.signature.filename());
    runtime::syncFile(stage / file.sealed.filename());
    runtime::syncFile(stage / file.signature.filename());
    runtime::removeQuietly(plainPath);
}

void assemble(const fs::path& stage, const ProvisionOptions& options, runtime::DateTime now)
{
    const ServiceCipher folderCipher(runtime::strToInt64(options.keyDigits));
    {
        std::string keyLine = keyFileText(options.keyDigits);
        const runtime::WipeOnExit wipeKeyLine(keyLine);
        runtime::replaceFile(stage / files::Key.filename(), keyLine);

        // The journal goes through the shell's own save, so it starts in the shell's layout.
        const fs::path journal = stage / files::Journal.filename();
        std::string text =
            Journal::newFolderText(options.adminPassword, runtime::dateTimeToStr(now),
                                   runtime::dateTimeToStr(now + kKeyLifeDays));
        runtime::replaceFile(journal, text);
        runtime::secureWipe(text);
        Journal layout;
        layout.load(journal);
        layout.save(journal);

        runtime::replaceFile(stage / files::Quest.filename(), questionFileText(options.questions));
        runtime::replaceFile(stage / files::Warn.filename(), "");

        for (const ServiceFile& file : kServiceFiles)
            sealInto(folderCipher, stage, file);
        runtime::syncFolder(stage);
    }
}

// A stage that a killed provisioning left behind holds a key and a password: it goes, unless a
// living provisioning still holds its lock. Only a folder of a stage's name and with its mark.
void removeDeadStages(const fs::path& dir)
{
    std::error_code ec;
    std::vector<fs::path> stages;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        if (isStageName(name) && ::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            (info.st_mode & kStageMark) != 0)
            stages.push_back(it->path());
    }
    for (const fs::path& stage : stages) {
        runtime::FolderLock lock;
        try {
            if (lock.tryLockFolder(stage) == runtime::FolderLock::Outcome::HeldElsewhere)
                continue;
        } catch (const runtime::RuntimeError&) {
        }
        lock.release();
        fs::remove_all(stage, ec);
    }
}

// Moves the stage into place; a service folder that appeared meanwhile, even an empty one, is
// never replaced.
void renameIntoPlace(const fs::path& stage, const fs::path& sh)
{
    if (::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, sh.c_str(), RENAME_NOREPLACE) == 0)
        return;
    const int err = errno;
    if (err == EEXIST || err == ENOTEMPTY)
        throw ProvisionError(alreadyThere(sh));
    if (err != EINVAL && err != ENOSYS)
        throw runtime::ioErrorFromErrno(err);
    // A file system without RENAME_NOREPLACE.
    std::error_code ec;
    fs::rename(stage, sh, ec);
    check(ec);
}

} // namespace

void checkProvisionable(const fs::path& dir)
{
    std::error_code ec;
    // DIR, or the nearest of its parents that exists, must be a folder for anything to be made.
    for (fs::path at = dir.lexically_normal(); !at.empty(); at = at.parent_path()) {
        const fs::file_status status = fs::status(at, ec);
        if (fs::exists(status) || fs::is_symlink(fs::symlink_status(at, ec))) {
            if (!fs::is_directory(status))
                throw ProvisionError("Папка не подготовлена: " + at.string() + " — " +
                                     entryKindText(at) + ", а не папка. Ничего не изменено.");
            break;
        }
        if (at == at.parent_path() || !at.has_relative_path())
            break;
    }
    const fs::path sh = dir / files::Sh;
    const fs::file_status service = fs::symlink_status(sh, ec);
    if (fs::is_symlink(service))
        throw ProvisionError(symlinkedServiceFolderText(sh));
    if (fs::is_directory(service))
        throw ProvisionError(alreadyThere(sh));
    if (fs::exists(service))
        throw ProvisionError("Служебная папка не создана: на месте " + sh.string() + " стоит " +
                             entryKindText(sh) +
                             ". Переименуйте или уберите его и повторите команду; ничего не "
                             "изменено.");
    for (const char* folder : kWorkingFolders) {
        const fs::path working = dir / folder;
        if (fs::exists(fs::symlink_status(working, ec)) && !fs::is_directory(working, ec))
            throw ProvisionError(std::string("Рабочая папка ") + folder + " не создана: на месте " +
                                 working.string() + " стоит " + entryKindText(working) +
                                 ". Переименуйте или уберите его и повторите команду; ничего не "
                                 "изменено.");
    }
}

runtime::DateTime provision(const fs::path& dir, const ProvisionOptions& options)
{
    validate(options);
    checkProvisionable(dir);
    const fs::path sh = dir / files::Sh;

    // Every folder this run makes, in the order it made them (DIR with its parents, then the
    // working folders); on a failure they go again, the last first, each only while it is empty.
    std::vector<fs::path> made;
    std::vector<fs::path> madeWorking;
    const runtime::OnFailure removeMade([&] {
        // A service folder that another provisioning put in place meanwhile owns the working
        // folders beside it, whoever made them.
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(sh, ec)))
            for (const fs::path& folder : madeWorking)
                ::rmdir(folder.c_str());
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->c_str());
    });
    inProvisionStep("создать папку " + dir.string(), [&] { makeFolders(dir, made); });
    removeDeadStages(dir);
    std::string stageName = (dir / kStageStem).string() + std::string(kStageUnique);
    inProvisionStep("создать папку для сборки служебной папки в " + dir.string(), [&] {
        if (::mkdtemp(stageName.data()) == nullptr) // mode 0700
            throw runtime::ioErrorFromErrno(errno);
    });
    const fs::path stage = stageName;
    runtime::FolderLock lock;
    runtime::DateTime now = 0;
    {
        std::error_code ec;
        const runtime::OnFailure removeStage([&] {
            lock.release();
            fs::remove_all(stage, ec);
        });
        inProvisionStep("подготовить папку для сборки служебной папки в " + dir.string(), [&] {
            if (::chmod(stage.c_str(), kStageMode | kStageMark) != 0)
                throw runtime::ioErrorFromErrno(errno);
            // The shell's own lock, taken on the stage folder itself and carried with it into
            // place: a shell started on the new folder before provisioning has finished finds it
            // held and touches nothing.
            lock.tryLockFolder(stage, static_cast<int>(FolderHolder::Tool));
        });
        now = options.now
                  ? *options.now
                  : inProvisionStep("прочитать время файловой системы в " + dir.string(), [&] {
                        return runtime::FileClock(clockFolder(dir, stage.filename())).now();
                    });
        inProvisionStep("записать служебные файлы папки " + sh.string(),
                        [&] { assemble(stage, options, now); });
        // The working folders stand before the service folder is in place: a provisioning that
        // fails here leaves no service folder, and the next one starts afresh.
        for (const char* folder : kWorkingFolders) {
            const fs::path working = dir / folder;
            inProvisionStep("создать рабочую папку " + working.string(), [&] {
                if (::mkdir(working.c_str(), 0777) == 0)
                    madeWorking.push_back(working);
                else if (errno != EEXIST || !fs::is_directory(working, ec))
                    throw runtime::ioErrorFromErrno(errno == EEXIST ? ENOTDIR : errno);
            });
        }
        inProvisionStep("поставить служебную папку на место " + sh.string(),
                        [&] { renameIntoPlace(stage, sh); });
    }
    // In place it is the service folder, no stage any more: the mark goes. A provisioning that
    // failed at the same time may have taken a working folder of its own away before this one
    // was in place: each stands again before the lock goes.
    ::chmod(sh.c_str(), kStageMode);
    for (const char* folder : kWorkingFolders)
        ::mkdir((dir / folder).c_str(), 0777);
    runtime::syncFolder(sh);
    runtime::syncFolder(dir);
    lock.release();
    return now;
}

std::vector<std::string> defaultQuestions()
{
    return {
        "Девичья фамилия матери?",
        "Кличка вашего первого домашнего животного?",
        "Город, в котором вы родились?",
        "Имя вашего лучшего школьного друга?",
        "Название улицы, на которой вы выросли?",
        "Номер вашей первой школы?",
        "Фамилия вашего первого учителя?",
        "Ваше любимое блюдо?",
        "Марка вашего первого автомобиля?",
        "Имя вашего деда по отцу?",
        "Город, в котором познакомились ваши родители?",
        "Ваша любимая книга?",
        "Ваш любимый писатель?",
        "Название вашего первого места работы?",
        "Ваш любимый фильм детства?",
        "Кем вы мечтали стать в детстве?",
        "Любимый вид спорта?",
        "Год окончания школы?",
        "Имя вашего первого начальника?",
        "Ваш любимый цвет?",
        "Любимое время года?",
        "Город, в котором вы провели свой первый отпуск?",
        "Любимый музыкальный исполнитель?",
        "Отчество вашей бабушки по матери?",
    };
}

} // namespace varnel
