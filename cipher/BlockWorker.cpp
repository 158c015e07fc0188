// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/BlockWorker.h"

#include <system_error>

namespace cipher {

std::unique_ptr<BlockWorker> BlockWorker::startIfUseful()
{
    // hardware_concurrency() may return 0 when the count is unknown; that too means no worker.
    if (std::thread::hardware_concurrency() < 2)
        return nullptr;
    try {
        return std::make_unique<BlockWorker>();
    } catch (const std::system_error&) {
        // No thread to be had: the caller does all the work itself.
        return nullptr;
    }
}

// m_thread is declared last, so the counters and the job slot are initialised before run() starts
// reading them.
BlockWorker::BlockWorker() : m_thread(&BlockWorker::run, this) {}

BlockWorker::~BlockWorker()
{
    wait();
    // The quit flag travels like a job: the release increment of m_posted publishes it and also
    // wakes run(), which sleeps on that counter and not on m_quit.
    m_quit.store(true, std::memory_order_relaxed);
    m_posted.fetch_add(1, std::memory_order_release);
    m_posted.notify_one();
    m_thread.join();
}

void BlockWorker::post(const DesKeySchedule& schedule, bool encipher, const std::uint8_t* input,
                       std::uint8_t* output, std::size_t count)
{
    // There is one job slot, so the previous job must finish before m_job is overwritten.
    wait();
    m_job = Job{&schedule, encipher, input, output, count};
    m_posted.fetch_add(1, std::memory_order_release);
    m_posted.notify_one();
}

void BlockWorker::wait()
{
    const std::uint32_t posted = m_posted.load(std::memory_order_relaxed);
    std::uint32_t done;
    while ((done = m_done.load(std::memory_order_acquire)) != posted)
        m_done.wait(done, std::memory_order_acquire);
}

void BlockWorker::run()
{
    std::uint32_t seen = 0;
    for (;;) {
        m_posted.wait(seen, std::memory_order_acquire);
        const std::uint32_t posted = m_posted.load(std::memory_order_acquire);
        if (posted == seen)
            continue;
        seen = posted;
        if (m_quit.load(std::memory_order_relaxed))
            return;
        const Job job = m_job;
        if (job.encipher)
            job.schedule->encryptBlocks(job.input, job.output, job.count);
        else
            job.schedule->decryptBlocks(job.input, job.output, job.count);
        // Pairs with the acquire load in wait(): a caller that sees this number also sees the
        // finished output.
        m_done.store(posted, std::memory_order_release);
        m_done.notify_one();
    }
}

} // namespace cipher
