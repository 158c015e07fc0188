// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryptor/SignalCleanup.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "runtime/Process.h"

namespace tessik {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// An encode has two work files at once (the output and the signature); a few more slots cost
// nothing.
constexpr std::size_t kSlots = 8;

struct Slot {
    std::atomic<int> state{0}; // 0 free, 1 being filled or emptied, 2 in use
    char path[PATH_MAX] = {};
};
std::array<Slot, kSlots> g_slots;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

extern "C" void removeWorkFilesAndEnd(int signal)
{
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == 2)
            ::unlink(slot.path);
    // Ends the program as the signal would have without this handler.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t own;
    ::sigemptyset(&own);
    ::sigaddset(&own, signal);
    ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace

void installSignalCleanup() noexcept
{
    runtime::forbidCoreDumps();

    struct sigaction action {};
    action.sa_handler = removeWorkFilesAndEnd;
    ::sigemptyset(&action.sa_mask);
    // One cleanup at a time: a second signal waits until the first has ended the program.
    for (const int signal : kSignals)
        ::sigaddset(&action.sa_mask, signal);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

SignalCleanupEntry::SignalCleanupEntry(const std::filesystem::path& path) noexcept
{
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX)
        return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
            g_slots[i].state.store(2, std::memory_order_release);
            m_slot = static_cast<int>(i);
            return;
        }
    }
}

SignalCleanupEntry::~SignalCleanupEntry()
{
    if (m_slot >= 0)
        g_slots[static_cast<std::size_t>(m_slot)].state.store(0, std::memory_order_release);
}

} // namespace tessik
