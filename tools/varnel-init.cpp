// SPDX-License-Identifier: GPL-3.0-or-later
// varnel-init: provisions a folder for the shell and runs the administrator's commands on it
// (tools/InitCommands.h). This is the program around them: no core dumps, the password read on
// the terminal without echo, and the terminal put back if the person interrupts the prompt.

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "runtime/Process.h"
#include "tools/InitCommands.h"

namespace {

// The terminal's settings while echo is off, put back if the person interrupts the prompt.
termios g_savedTerminal{};
volatile std::sig_atomic_t g_echoOff = 0;

void restoreTerminalAndExit(int signal)
{
    if (g_echoOff != 0)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The program's standard streams; on a terminal the password is typed without echo.
class StandardTerminal final : public varnel::init::Terminal {
public:
    StandardTerminal() : Terminal(std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) != 0) {}

    std::optional<std::string> readSecretLine(const std::string& prompt) override
    {
        if (!interactive())
            return Terminal::readSecretLine(prompt);
        // Echo goes off before the prompt shows, so nothing typed after it is echoed.
        termios saved{};
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        g_savedTerminal = saved;
        g_echoOff = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        err() << prompt << std::flush;
        std::optional<std::string> line = Terminal::readSecretLine(prompt);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        g_echoOff = 0;
        return line;
    }
};

} // namespace

int main(int argc, char** argv)
{
    runtime::forbidCoreDumps();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal, restoreTerminalAndExit);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    StandardTerminal terminal;
    return varnel::init::run(args, terminal);
}
