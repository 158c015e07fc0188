// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cipher/SealedFile.h"
#include "encryptor/FileChoice.h"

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
    // the core then opens the key dialog, when there is one.
    virtual bool encodeUnderPublicKey() = 0;
};

// What the core's window handlers show in the encryptor window "Шифрование" (TForm1), besides the
// dialogs of EncryptorUi. The window implements it over its widgets; tests may implement it over
// plain values. Texts are UTF-8.
class EncryptorWindow {
public:
    virtual ~EncryptorWindow() = default;

    // The line below the buttons: the file given to the window, or where the last output went.
    virtual void setStatus(const std::string& text) = 0;
    // The notice that the delivered public key is in use.
    virtual void setPublicKeyNoticeShown(bool shown) = 0;
    // Gives the keyboard focus to the button of `command`.
    virtual void focusCommand(Command command) = 0;
    // Closes the window, which ends the program.
    virtual void closeWindow() = 0;
    // The command that runs and the file chosen for it in advance, which the open and save
    // dialogs read.
    virtual FileChoice& fileChoice() = 0;
};

// What the core's handlers of the key dialog (TForm2) read and show in it.
class KeyDialogWindow {
public:
    virtual ~KeyDialogWindow() = default;

    // The text of the key field, and the key put into it whole.
    virtual std::string keyText() const = 0;
    virtual void showKey(const std::string& text) = 0;
    // Whether the offer to keep the key as the default one is taken, and taking it back.
    virtual bool keepAsDefault() const = 0;
    virtual void setKeepAsDefault(bool keep) = 0;
    // The note to write a generated key down.
    virtual void setWriteDownNoteShown(bool shown) = 0;
    // Opens the dialog in front (not modal: the encryptor window stays usable), and puts it away.
    virtual void open() = 0;
    virtual void putAway() = 0;
    // A box over the dialog: a separate window, so its boxes open over it, not over the
    // encryptor window.
    virtual void tell(const std::string& text) = 0;
};

} // namespace tessik
