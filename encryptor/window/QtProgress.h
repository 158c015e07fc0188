#pragma once

#include "encryptor/Seams.h"

class QWidget;

namespace tessik {

// The progress display of long work: a QProgressDialog with a Cancel button that blocks the
// program's windows while it is open and keeps them painting.
class QtProgressFactory final : public ProgressFactory {
public:
    explicit QtProgressFactory(QWidget* parent) : m_parent(parent) {}
    std::unique_ptr<cipher::Progress> start(const std::string& label, std::uint64_t total) override;

private:
    QWidget* m_parent;
};

} // namespace tessik
