// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace varnel {

class Shell;
class TForm1;

// The end of a session that does not come through the window still ends the run sealed.
//
// SIGTERM, SIGHUP, SIGINT and SIGQUIT (a logout, a closed terminal, Ctrl+C, Ctrl+\) are caught from
// the moment the object exists (construct it after the application object): the handler only writes
// the signal's number into a pipe, and the event loop reads it and asks the window to end the
// session as its close does. A request during start-up closes start-up's boxes and waits for the
// window. A second signal while shutdown runs only writes to the pipe again, so sealing always runs
// to its end.
//
// A lost display connection ends the process through exit() inside the toolkit, without an event
// of the window: on that way out, an at-exit hook runs the shutdown of the shell's rules directly,
// which needs no window. After a shutdown that has already run it does nothing.
class SessionEnd final {
public:
    SessionEnd();
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // From here on signals reach `window`, and an exit seals `window`'s folder.
    void deliverTo(TForm1& window);
    // The run is over through the window: an exit from here on has nothing to seal.
    void disarm() noexcept;
};

} // namespace varnel
