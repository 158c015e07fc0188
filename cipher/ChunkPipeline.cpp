// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/ChunkPipeline.h"

#include <memory>
#include <system_error>

#include "cipher/BlockWorker.h"
#include "cipher/ChunkCipher.h"
#include "cipher/Filler.h"
#include "cipher/SealedFile.h"
#include "runtime/BinaryFile.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace {

// Below this many blocks a chunk is not worth handing half of it to the second thread.
constexpr std::size_t kMinBlocksForWorker = 256;

// The two fixed buffers every chunk goes through; they held plain text, so they are wiped after.
struct ChunkBuffers {
    alignas(64) std::uint8_t input[kChunkSize];
    alignas(64) std::uint8_t output[kChunkSize];

    ~ChunkBuffers()
    {
        runtime::secureWipe(input, sizeof input);
        runtime::secureWipe(output, sizeof output);
    }
};

std::uint64_t sizeOf(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The second thread, started with the first chunk big enough to share.
class LazyWorker {
public:
    BlockWorker* get(std::size_t blocks)
    {
        if (blocks < kMinBlocksForWorker)
            return nullptr;
        if (!m_tried) {
            m_worker = BlockWorker::startIfUseful();
            m_tried = true;
        }
        return m_worker.get();
    }

private:
    std::unique_ptr<BlockWorker> m_worker;
    bool m_tried = false;
};

} // namespace

ChunkPipeline::ChunkPipeline(runtime::BinaryFile& input, Progress* progress)
    : m_input(input), m_progress(progress), m_total(progress != nullptr ? sizeOf(input.path()) : 0)
{
}

template <class Transform>
void ChunkPipeline::run(Transform transform, const ChunkSink& sink)
{
    const auto buffers = std::make_unique<ChunkBuffers>();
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

void ChunkPipeline::seal(KeyInUse& key, Block& chainValue, int& padCount, const ChunkSink& sink)
{
    LazyWorker worker;
    run(
        [&](std::uint8_t* in, std::uint8_t* out, std::size_t n) {
            return sealChunk(key.schedule(), worker.get(blocksFor(n)), chainValue, in, out, n,
                             padCount);
        },
        sink);
}

void ChunkPipeline::unseal(KeyInUse& key, const ChunkSink& sink)
{
    LazyWorker worker;
    run(
        [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
            return unsealChunk(key.schedule(), worker.get(n / kBlockSize), in, out, n);
        },
        sink);
}

} // namespace cipher
