// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QObject;

namespace runtime {

// The toolkit's own texts (file dialogs, the buttons of the boxes, the line editor's menu) in
// Russian, like the windows. The translation lives as long as `owner` (the application); without
// the translation files the texts stay in English. True when the translation was loaded.
bool installToolkitTranslation(QObject& owner);

} // namespace runtime
