// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/ChunkPipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cipher/ChunkCipher.h"
#include "cipher/DesKeySchedule.h"
#include "cipher/Filler.h"
#include "cipher/SealedFile.h"
#include "runtime/BinaryFile.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace {

// A file smaller than this stays on the calling thread: starting threads would cost more than
// they give.
constexpr std::uint64_t kSmallFile = 8 * kChunkSize;
// The chunks that one buffer of the ring holds, and the buffers in the ring.
constexpr std::size_t kChunksPerBatch = 16;
constexpr std::size_t kBatchBytes = kChunksPerBatch * kChunkSize;
constexpr std::size_t kRingSize = 8;
// The fewest blocks worth a task of their own in the pool.
constexpr std::size_t kMinBlocksPerPart = 512;

unsigned threadBudget(unsigned threads)
{
    if (threads != 0)
        return threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

std::uint64_t sizeOf(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return 0;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The one-thread loop: chunk by chunk, the blocks and the chain interleaved on this core.
class SerialLoop {
public:
    SerialLoop(runtime::BinaryFile& input, Progress* progress, std::uint64_t total)
        : m_input(input), m_progress(progress), m_total(total)
    {
    }

    template <class Transform>
    void run(Transform transform, const ChunkSink& sink)
    {
        const auto buffers = std::make_unique<Buffers>();
        std::uint64_t done = 0;
        for (;;) {
            const std::size_t n = m_input.read(buffers->input, kChunkSize);
            const std::size_t produced = transform(buffers->input, buffers->output, n);
            const bool goOn = produced == 0 || sink(buffers->output, produced);
            if (n == 0 || !goOn)
                return;
            done += n;
            if (m_progress != nullptr && !m_progress->report(done, m_total)) {
                // Closed without a check; the caller removes what was written.
                runtime::BinaryFile closing = std::move(m_input);
                throw Cancelled();
            }
        }
    }

private:
    // The plain text passes through them, so they are wiped after.
    struct Buffers {
        alignas(64) std::uint8_t input[kChunkSize];
        alignas(64) std::uint8_t output[kChunkSize];
        ~Buffers()
        {
            runtime::secureWipe(input, sizeof input);
            runtime::secureWipe(output, sizeof output);
        }
    };

    runtime::BinaryFile& m_input;
    Progress* m_progress;
    std::uint64_t m_total;
};

// The threaded pipeline. A reader thread fills the buffers of a ring with consecutive chunks; the
// blocks of each buffer go as tasks to a pool; a chain thread runs the signature chain over each
// buffer in file order (sealing: the plain blocks as read; an unsealing that checks: the
// deciphered blocks once the pool is done), noting the chain value behind every chunk; the calling
// thread hands the chunks to the sink in order and frees their buffer for the reader. Every stage
// works on a buffer only after the stage before it has published that buffer under the one lock.
class ThreadedPipeline {
public:
    // `chainStart` is the chain value before the first block. Sealing always chains its plain
    // blocks; unsealing chains the deciphered ones when `chaining` is set.
    ThreadedPipeline(runtime::BinaryFile& input, const DesKeySchedule& key, bool sealing,
                     const Block& chainStart = {}, bool chaining = false)
        : m_chainStart(chainStart), m_input(input), m_key(key), m_sealing(sealing),
          m_chaining(sealing || chaining)
    {
        for (auto& slot : m_ring)
            slot = std::make_unique<Slot>();
    }
    ~ThreadedPipeline() { stop(); }
    ThreadedPipeline(const ThreadedPipeline&) = delete;
    ThreadedPipeline& operator=(const ThreadedPipeline&) = delete;

    // Starts the threads; false when the system gives none (nothing has been read then).
    bool start(unsigned workers)
    {
        m_parts = workers;
        try {
            for (unsigned i = 0; i < workers; ++i)
                m_threads.emplace_back(&ThreadedPipeline::workerLoop, this);
            if (m_chaining)
                m_threads.emplace_back(&ThreadedPipeline::chainLoop, this);
            m_threads.emplace_back(&ThreadedPipeline::readerLoop, this);
        } catch (const std::system_error&) {
            stop();
            return false;
        }
        return true;
    }

    // Stops every thread and waits for it; afterwards only the calling thread touches the input.
    void stop() noexcept
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_tasksReady.notify_all();
        for (auto& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    // One chunk as the sink sees it.
    struct Chunk {
        const std::uint8_t* data;
        std::size_t produced; // bytes for the sink
        std::size_t read;     // bytes read from the input
        int pad;              // filler added (sealing)
        const Block* chainAfter;
    };

    // Hands every chunk in order to `take`, which returns false to stop; rethrows a read error at
    // the place where it happened.
    template <class Take>
    void drain(Take take)
    {
        for (std::uint64_t batch = 0;; ++batch) {
            Slot& slot = *m_ring[batch % kRingSize];
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_read > batch && slot.partsLeft == 0 &&
                           (!m_chaining || m_chained > batch);
                });
            }
            std::size_t offset = 0;
            for (std::size_t c = 0; c < slot.chunks; ++c) {
                const std::size_t n = slot.lengths[c];
                const std::size_t produced = m_sealing ? blocksFor(n) * kBlockSize : n;
                if (!take(Chunk{slot.output.get() + offset, produced, n, slot.pads[c],
                                &slot.chainAfter[c]}))
                    return;
                offset += produced;
            }
            if (slot.error) {
                stop();
                std::rethrow_exception(slot.error);
            }
            if (slot.last)
                return;
            {
                const std::lock_guard lock(m_mutex);
                m_drained = batch + 1;
            }
            m_changed.notify_all();
        }
    }

private:
    struct Slot {
        // Zeroed, so that the whole ring is resident from the start, whatever the file's size.
        std::unique_ptr<std::uint8_t[]> input{new std::uint8_t[kBatchBytes + kBlockSize]()};
        std::unique_ptr<std::uint8_t[]> output{new std::uint8_t[kBatchBytes + kBlockSize]()};
        std::size_t lengths[kChunksPerBatch] = {};
        int pads[kChunksPerBatch] = {};
        Block chainAfter[kChunksPerBatch] = {};
        std::size_t chunks = 0;    // chunks read into the buffer
        std::size_t bytes = 0;     // their bytes, filler included when sealing
        bool last = false;         // the input ended here
        std::exception_ptr error;  // a read that failed behind the chunks
        std::size_t partsLeft = 0; // block tasks of this buffer not yet done

        ~Slot()
        {
            runtime::secureWipe(input.get(), kBatchBytes + kBlockSize);
            runtime::secureWipe(output.get(), kBatchBytes + kBlockSize);
            runtime::secureWipe(chainAfter, sizeof chainAfter);
        }
    };

    struct Task {
        Slot* slot;
        std::size_t firstBlock;
        std::size_t blocks;
    };

    void readerLoop()
    {
        for (std::uint64_t batch = 0;; ++batch) {
            Slot& slot = *m_ring[batch % kRingSize];
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopping || batch < m_drained + kRingSize; });
                if (m_stopping)
                    return;
            }
            fill(slot);
            publish(batch, slot);
            if (slot.last)
                return;
        }
    }

    void fill(Slot& slot)
    {
        slot.chunks = 0;
        slot.bytes = 0;
        slot.last = false;
        slot.error = nullptr;
        try {
            while (slot.chunks < kChunksPerBatch) {
                std::uint8_t* at = slot.input.get() + slot.bytes;
                const std::size_t n = m_input.read(at, kChunkSize);
                if (n == 0) {
                    slot.last = true;
                    return;
                }
                slot.lengths[slot.chunks] = n;
                slot.pads[slot.chunks] = m_sealing ? addFiller(at, n) : 0;
                ++slot.chunks;
                slot.bytes += m_sealing ? blocksFor(n) * kBlockSize : n;
                // A read fills its chunk unless the file has ended.
                if (n < kChunkSize) {
                    slot.last = true;
                    return;
                }
                if (stopping())
                    return;
            }
        } catch (...) {
            slot.error = std::current_exception();
            slot.last = true;
        }
    }

    bool stopping()
    {
        const std::lock_guard lock(m_mutex);
        return m_stopping;
    }

    // The blocks of the buffer become tasks of the pool; a partial block at the end is copied.
    void publish(std::uint64_t batch, Slot& slot)
    {
        const std::size_t blocks = slot.bytes / kBlockSize;
        const std::size_t tail = slot.bytes - blocks * kBlockSize;
        std::memcpy(slot.output.get() + blocks * kBlockSize, slot.input.get() + blocks * kBlockSize,
                    tail);
        const std::size_t parts =
            std::clamp<std::size_t>(blocks / kMinBlocksPerPart, blocks > 0 ? 1 : 0, m_parts);
        {
            const std::lock_guard lock(m_mutex);
            slot.partsLeft = parts;
            std::size_t first = 0;
            for (std::size_t p = 0; p < parts; ++p) {
                const std::size_t count = blocks / parts + (p < blocks % parts ? 1 : 0);
                m_tasks.push_back(Task{&slot, first, count});
                first += count;
            }
            m_read = batch + 1;
        }
        m_changed.notify_all();
        m_tasksReady.notify_all();
    }

    void workerLoop()
    {
        for (;;) {
            Task task{};
            {
                std::unique_lock lock(m_mutex);
                m_tasksReady.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
                if (m_stopping)
                    return;
                task = m_tasks.front();
                m_tasks.pop_front();
            }
            const std::uint8_t* in = task.slot->input.get() + task.firstBlock * kBlockSize;
            std::uint8_t* out = task.slot->output.get() + task.firstBlock * kBlockSize;
            if (m_sealing)
                m_key.encryptBlocks(in, out, task.blocks);
            else
                m_key.decryptBlocks(in, out, task.blocks);
            bool done = false;
            {
                const std::lock_guard lock(m_mutex);
                done = --task.slot->partsLeft == 0;
            }
            if (done)
                m_changed.notify_all();
        }
    }

    void chainLoop()
    {
        Block chain = m_chainStart;
        for (std::uint64_t batch = 0;; ++batch) {
            Slot& slot = *m_ring[batch % kRingSize];
            {
                std::unique_lock lock(m_mutex);
                // Sealing chains the plain blocks as they were read; unsealing the deciphered
                // ones, once the pool is done with them.
                m_changed.wait(lock, [&] {
                    return m_stopping || (m_read > batch && (m_sealing || slot.partsLeft == 0));
                });
                if (m_stopping)
                    break;
            }
            // Read before the buffer is handed on: the reader may fill it again at once.
            const bool last = slot.last;
            const std::uint8_t* blocksIn = m_sealing ? slot.input.get() : slot.output.get();
            std::size_t offset = 0;
            for (std::size_t c = 0; c < slot.chunks; ++c) {
                // A partial block at the end of a damaged sealed file is not chained.
                const std::size_t blocks =
                    m_sealing ? blocksFor(slot.lengths[c]) : slot.lengths[c] / kBlockSize;
                m_key.chain(chain, blocksIn + offset, blocks);
                slot.chainAfter[c] = chain;
                offset += m_sealing ? blocks * kBlockSize : slot.lengths[c];
            }
            {
                const std::lock_guard lock(m_mutex);
                m_chained = batch + 1;
            }
            m_changed.notify_all();
            if (last)
                break;
        }
        runtime::secureWipe(chain.data(), chain.size());
    }

    Block m_chainStart;
    runtime::BinaryFile& m_input;
    const DesKeySchedule& m_key;
    const bool m_sealing;
    const bool m_chaining;
    std::size_t m_parts = 1;
    std::unique_ptr<Slot> m_ring[kRingSize];

    std::mutex m_mutex;
    // Reader, chain and sink wait on m_changed, the pool on m_tasksReady alone, so that the
    // end of a task does not wake every thread of the pool.
    std::condition_variable m_changed;
    std::condition_variable m_tasksReady;
    std::deque<Task> m_tasks;
    std::uint64_t m_read = 0;    // buffers read and handed to the pool
    std::uint64_t m_chained = 0; // buffers the chain has gone over
    std::uint64_t m_drained = 0; // buffers the sink is done with
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The pool's size for a file. Sealing waits for its chain, which one thread runs at the latency of
// one DES per block while a pool thread enciphers several blocks in that time: a few threads keep
// up with it, and more would only take cores from the chain and the writing. Unsealing has no
// chain; its pool gets every thread but the reader's and the caller's. The same for every file
// big enough to share, so that memory does not depend on the file's size.
unsigned poolSize(unsigned budget, bool sealing)
{
    const unsigned spare = budget > 2 ? budget - 2 : 1;
    return sealing ? std::clamp(spare - (spare > 1 ? 1 : 0), 1u, 3u) : spare;
}

bool threaded(unsigned budget, std::uint64_t size)
{
    return budget > 1 && size >= kSmallFile;
}

// Hands the pipeline's chunks in order to `onChunk` and then to `sink`, reporting progress after
// each; a cancel stops the threads and closes the input before it is reported.
template <class OnChunk>
void drainInto(ThreadedPipeline& pipeline, runtime::BinaryFile& input, Progress* progress,
               std::uint64_t total, const ChunkSink& sink, OnChunk onChunk)
{
    std::uint64_t done = 0;
    pipeline.drain([&](const ThreadedPipeline::Chunk& chunk) {
        onChunk(chunk);
        if (!sink(chunk.data, chunk.produced))
            return false;
        done += chunk.read;
        if (progress != nullptr && !progress->report(done, total)) {
            pipeline.stop();
            runtime::BinaryFile closing = std::move(input);
            throw Cancelled();
        }
        return true;
    });
}

} // namespace

ChunkPipeline::ChunkPipeline(runtime::BinaryFile& input, Progress* progress, unsigned threads)
    : m_input(input), m_progress(progress), m_budget(threadBudget(threads)),
      m_size(sizeOf(input.path()))
{
    m_total = progress != nullptr ? m_size : 0;
}

void ChunkPipeline::seal(const DesKeySchedule& key, Block& chainValue, int& padCount,
                         const ChunkSink& sink)
{
    if (threaded(m_budget, m_size)) {
        ThreadedPipeline pipeline(m_input, key, true, chainValue);
        if (pipeline.start(poolSize(m_budget, true))) {
            drainInto(pipeline, m_input, m_progress, m_total, sink,
                      [&](const ThreadedPipeline::Chunk& chunk) {
                          if (chunk.read % kBlockSize != 0)
                              padCount = chunk.pad;
                          chainValue = *chunk.chainAfter;
                      });
            return;
        }
    }
    SerialLoop(m_input, m_progress, m_total)
        .run([&](std::uint8_t* in, std::uint8_t* out,
                 std::size_t n) { return sealChunk(key, chainValue, in, out, n, padCount); },
             sink);
}

void ChunkPipeline::unseal(const DesKeySchedule& key, const ChunkSink& sink, Block* chainValue)
{
    if (threaded(m_budget, m_size)) {
        ThreadedPipeline pipeline(m_input, key, false, chainValue ? *chainValue : Block{},
                                  chainValue != nullptr);
        // The chain takes a thread from the pool, as in sealing.
        const unsigned pool = poolSize(m_budget, false);
        if (pipeline.start(chainValue != nullptr && pool > 1 ? pool - 1 : pool)) {
            drainInto(pipeline, m_input, m_progress, m_total, sink,
                      [&](const ThreadedPipeline::Chunk& chunk) {
                          if (chainValue != nullptr)
                              *chainValue = *chunk.chainAfter;
                      });
            return;
        }
    }
    SerialLoop(m_input, m_progress, m_total)
        .run(
            [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                const std::size_t produced = unsealChunk(key, in, out, n);
                if (chainValue != nullptr)
                    key.chain(*chainValue, out, n / kBlockSize);
                return produced;
            },
            sink);
}

} // namespace cipher
