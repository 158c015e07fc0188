// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ServiceFolder.h"

#include "cipher/Filler.h"
#include "runtime/BinaryFile.h"
#include "runtime/DurableFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/ShellQuote.h"

namespace varnel {

namespace fs = std::filesystem;

std::optional<std::string> storedSignature(const fs::path& path)
{
    runtime::WholeFile whole = runtime::readWholeRegular(path, cipher::kBlockSize);
    if (whole.outcome != runtime::WholeFile::Outcome::Read ||
        whole.bytes.size() != cipher::kBlockSize)
        return std::nullopt;
    return std::move(whole.bytes);
}

bool signatureStands(const fs::path& folder, const ServiceFile& file, std::string_view fresh)
{
    for (const fs::path* name : {&file.signature, &file.pending}) {
        const std::optional<std::string> stored = storedSignature(folder / name->filename());
        if (stored && *stored == fresh)
            return true;
    }
    return false;
}

void putInPlaceSigned(const fs::path& folder, const ServiceFile& file,
                      runtime::FileReplacement& work, std::string_view signature)
{
    const fs::path pending = folder / file.pending.filename();
    // The service folder is the caller's own, and its lock held: whatever stands under the
    // pending signature's name is replaced, never written through.
    runtime::replaceFile(pending, signature, {.replaceAnyEntry = true});
    work.commit();
    runtime::renameOver(pending, folder / file.signature.filename());
}

std::string notPreparedText(const std::string& folder)
{
    return "Папка " + folder + " не подготовлена для работы оболочки: в ней нет служебной папки " +
           "Sh. " + "Подготовьте её командой: varnel-init " + runtime::shellQuoted(folder);
}

} // namespace varnel
