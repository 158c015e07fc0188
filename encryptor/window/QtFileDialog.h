#pragma once

#include <QString>

#include "encryptor/Seams.h"

class QWidget;

namespace tessik {

// The encryptor window's open and save dialogs over QFileDialog, with the filter "Text(*.txt)" and
// no title. Both start in the folder of the file last chosen in either of them.
class QtFileDialog final : public FileDialog {
public:
    enum class Kind { Open, Save };

    // `lastFolder` is shared by the window's two dialogs and must outlive them.
    QtFileDialog(Kind kind, QWidget* parent, QString& lastFolder)
        : m_kind(kind), m_parent(parent), m_lastFolder(lastFolder)
    {
    }

    std::optional<std::filesystem::path> execute() override;

private:
    Kind m_kind;
    QWidget* m_parent;
    QString& m_lastFolder;
};

} // namespace tessik
