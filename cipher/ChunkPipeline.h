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

class KeyInUse;
class Progress;

// Takes the result of each chunk, in file order; returns false to stop after it (a short write,
// the end of the text).
using ChunkSink = std::function<bool(const std::uint8_t* data, std::size_t n)>;

// The chunk loop of sealing and unsealing, and the threads it runs on. Reads the input a chunk
// at a time up to an empty read, hands each chunk's result to the sink, and reports progress
// between chunks; when the progress cancels, the input is closed and Cancelled thrown.
class ChunkPipeline {
public:
    ChunkPipeline(runtime::BinaryFile& input, Progress* progress);

    // Every chunk filled up to whole blocks, enciphered block by block and chained into
    // `chainValue`; `padCount` is set by a chunk that needed filler.
    void seal(KeyInUse& key, Block& chainValue, int& padCount, const ChunkSink& sink);
    // Every whole block of every chunk deciphered.
    void unseal(KeyInUse& key, const ChunkSink& sink);

private:
    template <class Transform>
    void run(Transform transform, const ChunkSink& sink);

    runtime::BinaryFile& m_input;
    Progress* m_progress;
    std::uint64_t m_total;
};

} // namespace cipher
