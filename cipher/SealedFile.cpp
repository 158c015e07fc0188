// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/SealedFile.h"

#include "cipher/ChunkCipher.h"
#include "cipher/ChunkPipeline.h"
#include "cipher/TextRestore.h"
#include "runtime/BinaryFile.h"
#include "runtime/TextFile.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace fs = std::filesystem;

void SealedFile::Shifr(const fs::path& plain, const fs::path& sealed, const fs::path& signature)
{
    runtime::BinaryFile input = runtime::BinaryFile::openRead(plain);
    seal(input, sealed, signature, nullptr);
}

Block SealedFile::seal(runtime::BinaryFile& input, const fs::path& sealed,
                       const fs::path& signature, Progress* progress)
{
    Block chainValue = m_initialChain;
    PadCount = 0;
    runtime::BinaryFile output = runtime::BinaryFile::create(sealed);
    {
        KeyInUse key(m_key);
        // A short write ends the sealing; the signature is still written.
        ChunkPipeline(input, progress)
            .seal(key.schedule(), chainValue, PadCount,
                  [&](const std::uint8_t* data, std::size_t n) {
                      return output.write(data, n) == n;
                  });
    }
    runtime::BinaryFile signatureFile = runtime::BinaryFile::create(signature);
    signatureFile.write(chainValue.data(), chainValue.size());
    signatureFile.close();
    const Block result = chainValue;
    runtime::secureWipe(chainValue.data(), chainValue.size());
    input.close();
    output.close();
    return result;
}

void SealedFile::DeShifr(const fs::path& sealed, const fs::path& plain)
{
    runtime::BinaryFile input = runtime::BinaryFile::openRead(sealed);
    unseal(input, plain, nullptr);
}

void SealedFile::unseal(runtime::BinaryFile& input, const fs::path& plain, Progress* progress)
{
    // Created at once, so that a name that cannot be written fails before any work is done.
    runtime::BinaryFile::create(plain).close();
    // The deciphered chunks go straight into the trim, whose text replaces the plain file: the
    // same result as writing the deciphered bytes out and trimming them after, in one pass.
    runtime::writeTrimmedText(plain, PadCount, [&](runtime::TextTrim& trim) {
        KeyInUse key(m_key);
        ChunkPipeline(input, progress)
            .unseal(key.schedule(),
                    [&](const std::uint8_t* data, std::size_t n) { return trim.feed(data, n); });
        input.close();
    });
}

Block SealedFile::unsealText(runtime::BinaryFile& input, const fs::path& plain,
                             const std::function<int(const Block& chain)>& fillerFor,
                             Progress* progress, bool chained)
{
    runtime::BinaryFile output = runtime::BinaryFile::create(plain);
    Block chainValue = m_initialChain;
    {
        TextRestore text(output);
        {
            KeyInUse key(m_key);
            ChunkPipeline(input, progress)
                .unseal(
                    key.schedule(),
                    // Past a 0x1A byte the text has ended, but the chain goes on to the last block.
                    [&](const std::uint8_t* data, std::size_t n) {
                        text.feed(data, n);
                        return true;
                    },
                    chained ? &chainValue : nullptr);
        }
        input.close();
        text.finish(fillerFor(chainValue));
    }
    output.close();
    return chainValue;
}

void SealedFile::trim(const fs::path& plain)
{
    runtime::trimTextFile(plain, PadCount);
}

} // namespace cipher
