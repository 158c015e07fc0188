// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "cipher/DesKeySchedule.h"

namespace cipher {

// A second thread that enciphers or deciphers a run of independent blocks while the caller's thread
// does other work (the signature chain, or the other half of a chunk). One job at a time: post,
// do your own part, then wait.
class BlockWorker final {
public:
    // A worker when the machine has a second core and a thread can be started, else nullptr.
    static std::unique_ptr<BlockWorker> startIfUseful();

    BlockWorker();
    ~BlockWorker();
    BlockWorker(const BlockWorker&) = delete;
    BlockWorker& operator=(const BlockWorker&) = delete;

    void post(const DesKeySchedule& schedule, bool encipher, const std::uint8_t* input,
              std::uint8_t* output, std::size_t count);
    // Returns once the posted job is done; at once if none is pending.
    void wait();

private:
    void run();

    struct Job {
        const DesKeySchedule* schedule = nullptr;
        bool encipher = true;
        const std::uint8_t* input = nullptr;
        std::uint8_t* output = nullptr;
        std::size_t count = 0;
    };

    Job m_job;
    std::atomic<std::uint32_t> m_posted{0}; // number of the last job posted
    std::atomic<std::uint32_t> m_done{0};   // number of the last job finished
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

} // namespace cipher
