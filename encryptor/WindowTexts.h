// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include <optional>

#include "encryptor/Encryptor.h"
#include "encryptor/FileChoice.h"

namespace tessik {

// What the encryptor window and the key dialog tell a person in words, beside the boxes.

// Stands in the window while the key is the delivered one, which anyone who has the program knows.
inline constexpr const char* kPublicKeyNotice =
    "Действует общедоступный ключ поставки: он известен всем. Задайте свой ключ.";

// The answers to the question before an encode under the delivered key: the first, the default,
// opens the key dialog.
inline constexpr const char* kSetKeyAnswer = "Задать ключ…";
inline constexpr const char* kEncodeAnswer = "Кодировать";

// Below a generated key.
inline constexpr const char* kWriteKeyDownNotice =
    "Запишите этот ключ: без него закодированный файл не раскодировать.";

// The key dialog's offer to keep the key for later runs.
inline constexpr const char* kKeepDefaultOffer = "Сохранить как ключ по умолчанию";

// The line below the run time's text when a typed key is not a number.
std::string keyFormsText();

// The box after the key was kept as the default: it names the settings file, never the key.
std::string keptDefaultText(const std::filesystem::path& settingsFile);

// The window's line after a command wrote `output`: for an encode, where the signatures went; for
// a decode, the signature the text was checked against (`signature`), or that there was none.
std::string doneText(Command command, const std::filesystem::path& output,
                     const std::optional<Encryptor::SignatureUse>& signature = std::nullopt);

// The window's line after a file was given to it for `command`.
std::string chosenText(Command command, const std::filesystem::path& file);

} // namespace tessik
