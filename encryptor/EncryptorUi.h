// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cipher/SealedFile.h"

namespace tessik {

// What the encryptor's commands need of its window: the open and save dialogs, the questions
// and the progress display of long work (the message boxes come with the core's Services). The
// window library implements it over QFileDialog, QMessageBox and QProgressDialog; tests implement
// it over scripts. Texts are UTF-8.
class EncryptorUi {
public:
    virtual ~EncryptorUi() = default;

    // The open dialog (OpenDialog1): the file to encode or decode, or nothing when the person
    // cancels.
    virtual std::optional<std::filesystem::path> chooseInput() = 0;
    // The save dialog (SaveDialog1): the file to write the result to, or nothing when the person
    // cancels.
    virtual std::optional<std::filesystem::path> chooseOutput() = 0;
    // True when both names are given before the command starts (the command line): the command
    // then takes both at once, and whatever refuses them comes before any question. A window asks
    // for each in its turn.
    virtual bool namesBothFilesAtOnce() const { return false; }

    // Opens the progress display: `label` is the text shown above the bar, `total` the number of
    // bytes to work through. The display stays open as long as the returned object lives.
    virtual std::unique_ptr<cipher::Progress> startProgress(const std::string& label,
                                                            std::uint64_t total) = 0;

    // A question that the person answers yes or no; the default, the answer of a box closed
    // without a choice, is no. True to go on.
    virtual bool ask(const std::string& question) = 0;
    // Something the person should know that stops nothing (a decode that cannot check its key).
    virtual void notice(const std::string& text) = 0;

    // Asked before the first encode of a run under the delivered key, which everyone knows
    // (kPublicKeyQuestion). True to encode under it all the same; false stops the encode, and
    // the window then offers the key dialog.
    virtual bool encodeUnderPublicKey() = 0;
};

} // namespace tessik
