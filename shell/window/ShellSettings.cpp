// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/ShellSettings.h"

#include "runtime/RuntimeError.h"
#include "runtime/SettingsFile.h"
#include "runtime/Wipe.h"
#include "shell/StartFolder.h"

namespace varnel {

// Turns the settings file into a run's starting values or into a text that stops the run: a
// refused angle and a failed read both end up in `problem`.
ShellSettings readShellSettings(const std::filesystem::path& file)
{
    ShellSettings result;
    // No path counts as no settings: the delivered angle, no folder, no problem.
    if (file.empty())
        return result;
    try {
        const runtime::Settings settings = runtime::readSettings(file);
        result.folder = settings.value(kFolderKey);
        if (std::optional<std::string> text = settings.value(kSecretAngleKey)) {
            const std::optional<long double> angle = secretAngleFromSetting(*text);
            // The text of the angle is as secret as the angle.
            runtime::secureWipe(*text);
            // "0,7" gives 0.7; "0" has sine 0 and is refused, leaving `secretAngle` at 0.5, so
            // only `problem` shows the refusal.
            if (!angle)
                result.problem = malformedSecretAngleText(file);
            else
                result.secretAngle = *angle;
        }
    } catch (const runtime::RuntimeError& e) {
        // Other exception types pass through to the caller.
        result.problem = runtime::errorBoxText(e);
    }
    return result;
}

std::string malformedSecretAngleText(const std::filesystem::path& settingsFile)
{
    // The closing 0.5 is typed out, so it must change together with kDeliveredSecretAngle.
    return std::string("Запись ") + kSecretAngleKey + " в файле настроек " +
           runtime::shownPath(settingsFile).string() +
           " не является углом: нужно число радиан с точкой или запятой, например 0.5 или 0,5, "
           "и синус этого угла не должен быть близок к нулю.\nОболочка не запущена: под другим "
           "углом верные ответы на секретную функцию считались бы ошибками. Исправьте запись или "
           "удалите её (тогда угол 0.5).";
}

} // namespace varnel
