// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cipher {

constexpr std::size_t kBlockSize = 8;
// Files are read and written in chunks of this size.
constexpr std::size_t kChunkSize = 16384;

// The filler: a blank, which the trim's text reading takes for an ordinary character.
constexpr std::uint8_t kFiller = 0x20;

// The number of blocks that hold n bytes.
constexpr std::size_t blocksFor(std::size_t n)
{
    return (n + kBlockSize - 1) / kBlockSize;
}

// Fills the last block of the n bytes at `data` with filler up to 8 bytes; the buffer has room.
// Returns the number of filler bytes, 0 when n is a multiple of 8.
inline int addFiller(std::uint8_t* data, std::size_t n)
{
    const std::size_t filler = blocksFor(n) * kBlockSize - n;
    std::memset(data + n, kFiller, filler);
    return static_cast<int>(filler);
}

} // namespace cipher
