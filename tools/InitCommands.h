// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// varnel-init's commands, without the program around them:
//   varnel-init DIR [--questions FILE]
// prepares DIR for the access shell: the service folder Sh in its at-rest form and the working
// folders. The administrator password is asked on the terminal, or read as one line from
// standard input when that is not a terminal.
//   varnel-init --print-log | --verify | --reset-admin DIR
// The administrator's commands on a prepared folder: --verify and --reset-admin work on a folder
// at rest, refuse one that a running shell holds and never write a plain service file (see
// shell/SealedFolder.h); --print-log reads the log as it stands, also while a shell runs, and
// takes no lock and writes nothing.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/Options.h"

namespace varnel::init {

// Where a run reads the password and writes what it says: the program's standard streams, or a
// test's.
class Terminal {
public:
    Terminal(std::istream& in, std::ostream& out, std::ostream& err, bool interactive = false)
        : m_in(in), m_out(out), m_err(err), m_interactive(interactive)
    {
    }
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // One line of input (its line end dropped), nothing at the end of the input. On a person's
    // terminal `prompt` is shown and what is typed is not echoed; here the line is only read.
    virtual std::optional<std::string> readSecretLine(const std::string& prompt);
    // A person types the password (asked twice, again after a mistake), not a pipe or a file.
    bool interactive() const { return m_interactive; }
    std::istream& in() { return m_in; }
    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }

private:
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_interactive;
};

// varnel-init's options, one row each: the parser reads them and `varnel-init --help` prints
// them.
const runtime::OptionTable& commandLineOptions();

// Runs varnel-init on `args` (the words after the program's name) and gives its exit status:
// 0 done, 1 an error (said on the terminal's error stream), 2 a wrong command line.
int run(std::span<const std::string_view> args, Terminal& terminal);

} // namespace varnel::init
