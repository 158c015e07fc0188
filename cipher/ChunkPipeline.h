// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cipher/Des.h"

namespace runtime {
class BinaryFile;
}

namespace cipher {

class DesKeySchedule;
class Progress;

// Takes the result of each chunk, in file order; returns false to stop after it (the end of the
// text). A sink that cannot put a chunk out throws, and the threads are stopped on the way out.
using ChunkSink = std::function<bool(const std::uint8_t* data, std::size_t n)>;

// The chunk loop of sealing and unsealing, and every thread it runs on. Reads the input a chunk
// at a time up to an empty read, hands each chunk's result to the sink on the calling thread, and
// reports progress there between chunks; when the progress cancels, the input is closed and
// Cancelled thrown. The results are those of one pass, chunk after chunk, on one thread: for a
// file big enough, the reading, the blocks (spread over a pool of threads), the chain (a thread
// of its own) and the sink overlap through a fixed ring of buffers, so memory stays flat in the
// file's size.
class ChunkPipeline {
public:
    // `threads` is the most threads used at once: 0 for as many as the machine has, 1 for the
    // calling thread alone.
    ChunkPipeline(runtime::BinaryFile& input, Progress* progress, unsigned threads);

    // Every chunk filled up to whole blocks, enciphered block by block and chained into
    // `chainValue`; `padCount` is set by a chunk that needed filler.
    void seal(const DesKeySchedule& key, Block& chainValue, int& padCount, const ChunkSink& sink);
    // Every whole block of every chunk deciphered; a final partial block passed on as it stands.
    // With `chainValue`, the deciphered whole blocks are chained into it as sealing chains the
    // plain ones, so that the result can be checked against the signature of the sealing.
    void unseal(const DesKeySchedule& key, const ChunkSink& sink, Block* chainValue = nullptr);

private:
    runtime::BinaryFile& m_input;
    Progress* m_progress;
    unsigned m_budget; // the threads it may use, the calling one included
    std::uint64_t m_total;
    std::uint64_t m_size; // the input's size, 0 when unknown
};

} // namespace cipher
