// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

namespace tessik {

// The window's two commands.
enum class Command { Encode, Decode };

// The command that a file given to the window (on the command line, dropped on it) is meant for:
// decoding for a sealed file (a whole number of blocks that does not read as text) with its own
// signature or a "signature.ini" beside it, encoding for anything else. A file that cannot be read
// is for encoding: the encode then says what is wrong with it.
Command commandForFile(const std::filesystem::path& file);

// The name that the save dialog suggests for the output of `command` on `input`: "<name>.enc"
// for an encode; for a decode the name without ".enc", or, when that file is there already or
// the name has no ".enc", a free name beside it ("notes (1).txt").
std::filesystem::path suggestedOutput(const std::filesystem::path& input, Command command);

// What the window's file dialogs need to know beyond themselves: the command that runs now, the
// file chosen for it in advance (given at start or dropped), and the input last chosen, from
// which the save dialog's suggestion is made.
class FileChoice {
public:
    // `file` is to be the input of the next `command`, without the open dialog.
    void preselect(std::filesystem::path file, Command command);
    const std::optional<std::filesystem::path>& preselected() const { return m_preselected; }
    Command preselectedCommand() const { return m_preselectedCommand; }

    // The command that runs from now on.
    void begin(Command command) { m_command = command; }
    Command command() const { return m_command; }

    // The file chosen in advance for the running command, once; nothing for another command or
    // once it was taken.
    std::optional<std::filesystem::path> takePreselected();

    // The input of the running command, whichever way it was chosen.
    void chosenInput(std::filesystem::path input) { m_input = std::move(input); }
    // The save dialog's suggestion for it; empty before an input was chosen.
    std::filesystem::path suggestion() const;

private:
    Command m_command = Command::Encode;
    std::optional<std::filesystem::path> m_preselected;
    Command m_preselectedCommand = Command::Encode;
    std::optional<std::filesystem::path> m_input;
};

} // namespace tessik
