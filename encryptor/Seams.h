#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cipher/SealedFile.h"

namespace tessik {

// A file dialog of the encryptor window. The window installs one over QFileDialog; tests install
// one that answers from a script.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The chosen file, or nothing when the person cancels.
    virtual std::optional<std::filesystem::path> execute() = 0;
};

// Opens the progress display of a long encode or decode.
class ProgressFactory {
public:
    virtual ~ProgressFactory() = default;
    // `label` is the UTF-8 text shown above the bar, `total` the number of bytes to work through.
    // The display stays open as long as the returned object lives.
    virtual std::unique_ptr<cipher::Progress> start(const std::string& label,
                                                    std::uint64_t total) = 0;
};

} // namespace tessik
