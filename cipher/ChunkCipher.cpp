// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/ChunkCipher.h"

#include <cstring>

#include "cipher/BlockWorker.h"
#include "cipher/Filler.h"
#include "runtime/Wipe.h"

namespace cipher {

KeyInUse::KeyInUse(const std::int64_t& variable) : m_variable(variable)
{
    refresh(true);
}

KeyInUse::~KeyInUse()
{
    runtime::secureWipe(&m_key, sizeof m_key);
}

const DesKeySchedule& KeyInUse::schedule()
{
    refresh(false);
    return m_schedule;
}

void KeyInUse::refresh(bool force)
{
    if (!force && m_variable == m_key)
        return;
    m_key = m_variable;
    Block bytes = keyBytes(m_key);
    m_schedule.setKey(bytes.data());
    runtime::secureWipe(bytes.data(), bytes.size());
}

std::size_t sealChunk(const DesKeySchedule& schedule, BlockWorker* worker, Block& chainValue,
                      std::uint8_t* in, std::uint8_t* out, std::size_t n, int& padCount)
{
    const std::size_t blocks = blocksFor(n);
    if (n % kBlockSize != 0)
        padCount = addFiller(in, n);
    if (worker != nullptr) {
        // The blocks on their own on the second core, the serial chain on this one.
        worker->post(schedule, true, in, out, blocks);
        schedule.chain(chainValue, in, blocks);
        worker->wait();
    } else {
        schedule.sealBlocks(chainValue, in, out, blocks);
    }
    return blocks * kBlockSize;
}

std::size_t unsealChunk(const DesKeySchedule& schedule, BlockWorker* worker, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t n)
{
    const std::size_t blocks = n / kBlockSize;
    if (worker != nullptr) {
        // The first half on the second core, the second half here.
        const std::size_t first = blocks / 2;
        worker->post(schedule, false, in, out, first);
        schedule.decryptBlocks(in + first * kBlockSize, out + first * kBlockSize, blocks - first);
        worker->wait();
    } else {
        schedule.decryptBlocks(in, out, blocks);
    }
    std::memcpy(out + blocks * kBlockSize, in + blocks * kBlockSize, n - blocks * kBlockSize);
    return n;
}

} // namespace cipher
