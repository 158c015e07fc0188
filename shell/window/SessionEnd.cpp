// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window/SessionEnd.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include "shell/Shell.h"
#include "shell/window/TForm1.h"

namespace varnel {

namespace {

constexpr int kSessionSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int g_pipe[2] = {-1, -1};
// The shell whose folder an exit() seals; only ever set and read on the one thread.
Shell* g_sealAtExit = nullptr;
bool g_atExitRegistered = false;
QSocketNotifier* g_notifier = nullptr;
TForm1* g_window = nullptr;
bool g_requested = false;
constexpr int kRetryMs = 20;

// Passes a request on to the window; before there is one (start-up runs inside its creation), any
// box that start-up opens is closed as if confirmed, until the window can take the request.
void serveRequest()
{
    if (!g_requested)
        return;
    if (g_window != nullptr) {
        g_requested = false;
        g_window->endSession();
        return;
    }
    if (QWidget* box = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
        else
            box->close();
    }
    QTimer::singleShot(kRetryMs, serveRequest);
}

extern "C" void onSessionSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe already holds a request, and one is enough.
    (void)!::write(g_pipe[1], &number, 1);
    errno = saved;
}

extern "C" void sealOnTheWayOut()
{
    Shell* shell = g_sealAtExit;
    g_sealAtExit = nullptr;
    if (shell == nullptr)
        return;
    try {
        shell->FormClose();
    } catch (...) {
        // A shutdown that fails leaves the plain files, which the next start takes over.
    }
}

} // namespace

SessionEnd::SessionEnd()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSessionSignals)
        ::sigaction(signal, &action, nullptr);
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] {
        unsigned char drained[64];
        while (::read(g_pipe[0], drained, sizeof drained) > 0) {
        }
        const bool pending = g_requested;
        g_requested = true;
        if (!pending)
            serveRequest();
    });
}

SessionEnd::~SessionEnd()
{
    disarm();
    delete g_notifier;
    g_notifier = nullptr;
    if (g_pipe[0] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSessionSignals)
        ::sigaction(signal, &action, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SessionEnd::deliverTo(TForm1& window)
{
    g_sealAtExit = &window.shell();
    if (!g_atExitRegistered)
        g_atExitRegistered = std::atexit(sealOnTheWayOut) == 0;
    g_window = &window;
    // A request that came during start-up is served from the event loop.
    if (g_requested)
        QTimer::singleShot(0, serveRequest);
}

void SessionEnd::disarm() noexcept
{
    g_sealAtExit = nullptr;
    g_window = nullptr;
}

} // namespace varnel
