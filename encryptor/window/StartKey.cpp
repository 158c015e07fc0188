// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/window/StartKey.h"

#include "encryptor/Encryptor.h"
#include "runtime/RuntimeError.h"

namespace tessik {

// Turns a RuntimeError from reading the settings into stored text, so construction still yields a
// key and tell can show the text later.
StartKey::StartKey(const std::filesystem::path& settingsFile) : m_key(kDeliveredDefaultKey)
{
    try {
        const DefaultKey setting = readDefaultKey(settingsFile);
        m_key = setting.key;
        if (setting.source == DefaultKey::Source::Malformed)
            m_notice = malformedDefaultKeyText(settingsFile.string());
    } catch (const runtime::RuntimeError& e) {
        // When readDefaultKey throws, m_key keeps the delivered key from the initializer list.
        m_error = runtime::errorBoxText(e);
    }
}

void StartKey::tell(runtime::Messages& boxes) const
{
    // An empty text means there is nothing to report.
    if (!m_error.empty())
        boxes.showError(m_error);
    if (!m_notice.empty())
        boxes.showMessage(m_notice);
}

} // namespace tessik
