// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/FolderTexts.h"

namespace varnel {

std::string symlinkedServiceFolderText(const std::filesystem::path& sh)
{
    return "Служебная папка " + sh.lexically_normal().string() +
           " — символическая ссылка, а не папка: оболочка и varnel-init работают только в "
           "настоящей служебной папке. Ничего не изменено.";
}

} // namespace varnel
