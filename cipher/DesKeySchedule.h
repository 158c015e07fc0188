// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/Des.h"
#include "cipher/DesKernel.h"

namespace cipher {

// The sixteen round subkeys of one DES key, derived once, and the block operations that use them,
// run by a kernel of the engine (cipher/DesKernel.h): the build's own unless one is named. Gives
// the same results as DesBlock; the block functions accept an output that is the input. The subkeys
// are wiped when the schedule goes away.
class DesKeySchedule final {
public:
    DesKeySchedule() = default;
    explicit DesKeySchedule(const std::uint8_t* key) { setKey(key); }
    DesKeySchedule(const std::uint8_t* key, const kernel::DesKernel& kernel) : m_kernel(&kernel)
    {
        setKey(key);
    }
    DesKeySchedule(const DesKeySchedule&) = default;
    DesKeySchedule& operator=(const DesKeySchedule&) = default;
    ~DesKeySchedule();

    // Derives the subkeys of an 8-byte key (parity bits ignored).
    void setKey(const std::uint8_t* key);
    // Forgets the subkeys (zeros).
    void wipe() noexcept;

    void encrypt(const std::uint8_t* input, std::uint8_t* output) const
    {
        m_kernel->encrypt(m_subkeys.data(), input, output);
    }
    void decrypt(const std::uint8_t* input, std::uint8_t* output) const
    {
        m_kernel->decrypt(m_subkeys.data(), input, output);
    }

    // Each of `count` consecutive 8-byte blocks enciphered (deciphered) on its own.
    void encryptBlocks(const std::uint8_t* input, std::uint8_t* output, std::size_t count) const
    {
        m_kernel->encryptBlocks(m_subkeys.data(), input, output, count);
    }
    void decryptBlocks(const std::uint8_t* input, std::uint8_t* output, std::size_t count) const
    {
        m_kernel->decryptBlocks(m_subkeys.data(), input, output, count);
    }

    // The signature chain over `count` blocks: chain = DES(chain xor block) for each block in turn.
    void chain(Block& chainValue, const std::uint8_t* blocks, std::size_t count) const
    {
        m_kernel->chain(m_subkeys.data(), chainValue, blocks, count);
    }

    // encryptBlocks and chain over the same blocks in one pass, the chain's rounds interleaved with
    // independent blocks so one core overlaps them. `output` must not overlap `input`.
    void sealBlocks(Block& chainValue, const std::uint8_t* input, std::uint8_t* output,
                    std::size_t count) const
    {
        m_kernel->sealBlocks(m_subkeys.data(), chainValue, input, output, count);
    }

private:
    // Round i uses m_subkeys[i], packed as the kernels read it.
    std::array<std::uint64_t, 16> m_subkeys{};
    const kernel::DesKernel* m_kernel = &kernel::activeKernel();
};

} // namespace cipher
