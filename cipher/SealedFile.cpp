// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/SealedFile.h"

#include "cipher/ChunkCipher.h"
#include "cipher/ChunkPipeline.h"
#include "cipher/DesKeySchedule.h"
#include "cipher/Filler.h"
#include "runtime/BinaryFile.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace fs = std::filesystem;

// Opens the plain file before the other overload creates the sealed one, and leaves Work at its
// default: no progress reports and as many threads as the machine has.
Sealing seal(std::int64_t key, const Block& chain, const fs::path& plain, const fs::path& sealed,
             const fs::path& signature)
{
    runtime::BinaryFile input = runtime::BinaryFile::openRead(plain);
    const Sealing result = seal(key, chain, input, sealed, signature);
    // The key was passed on by value and the call wiped only its own copy, so this one needs a
    // wipe too.
    runtime::secureWipe(&key, sizeof key);
    return result;
}

namespace {

// Seals `input` into `output`; `putSignature` writes the signature, after the data and before the
// input and the output are closed.
Sealing sealInto(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
                 runtime::BinaryFile& output, const Work& work,
                 const std::function<void(const Block&)>& putSignature)
{
    Block chainValue = chain;
    int padCount = 0;
    {
        const ScheduledKey scheduled(key);
        runtime::secureWipe(&key, sizeof key);
        // A write that the system cuts short is a full disk, as a refused one is: the sealed file
        // would be a truncated copy with a signature of the whole, and no signature is written.
        ChunkPipeline(input, work.progress, work.threads)
            .seal(scheduled.schedule, chainValue, padCount,
                  [&](const std::uint8_t* data, std::size_t n) {
                      output.writeAll(data, n);
                      return true;
                  });
    }
    putSignature(chainValue);
    const Sealing result{chainValue, padCount};
    runtime::secureWipe(chainValue.data(), chainValue.size());
    input.close();
    output.close();
    return result;
}

} // namespace

Sealing seal(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
             const fs::path& sealed, const fs::path& signature, const Work& work)
{
    runtime::BinaryFile output = runtime::BinaryFile::create(sealed);
    const Sealing result = sealInto(key, chain, input, output, work, [&](const Block& value) {
        runtime::BinaryFile signatureFile = runtime::BinaryFile::create(signature);
        signatureFile.writeAll(value.data(), value.size());
        signatureFile.close();
    });
    runtime::secureWipe(&key, sizeof key);
    return result;
}

Sealing seal(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
             runtime::BinaryFile& sealed, runtime::BinaryFile& signature, const Work& work)
{
    const Sealing result = sealInto(key, chain, input, sealed, work, [&](const Block& value) {
        signature.writeAll(value.data(), value.size());
        signature.close();
    });
    runtime::secureWipe(&key, sizeof key);
    return result;
}

void unseal(std::int64_t key, runtime::BinaryFile& input, const ChunkSink& sink, const Work& work,
            Block* chainValue)
{
    {
        const ScheduledKey scheduled(key);
        runtime::secureWipe(&key, sizeof key);
        ChunkPipeline(input, work.progress, work.threads)
            .unseal(scheduled.schedule, sink, chainValue);
    }
    input.close();
}

SealedBytes sealBytes(std::int64_t key, const Block& chain, std::string_view plain)
{
    const std::size_t sealedSize = blocksFor(plain.size()) * kBlockSize;
    std::string filled(plain);
    const runtime::WipeOnExit wipeFilled(filled);
    filled.resize(sealedSize);
    SealedBytes sealed{std::string(sealedSize, '\0'), {chain, 0}};
    const ScheduledKey scheduled(key);
    runtime::secureWipe(&key, sizeof key);
    sealChunk(scheduled.schedule, sealed.sealing.signature,
              reinterpret_cast<std::uint8_t*>(filled.data()),
              reinterpret_cast<std::uint8_t*>(sealed.bytes.data()), plain.size(),
              sealed.sealing.padCount);
    return sealed;
}

UnsealedBytes unsealBytes(std::int64_t key, const Block& chain, std::string_view sealed)
{
    UnsealedBytes unsealed{std::string(sealed.size(), '\0'), chain};
    auto* plain = reinterpret_cast<std::uint8_t*>(unsealed.plain.data());
    const ScheduledKey scheduled(key);
    runtime::secureWipe(&key, sizeof key);
    unsealChunk(scheduled.schedule, reinterpret_cast<const std::uint8_t*>(sealed.data()), plain,
                sealed.size());
    scheduled.schedule.chain(unsealed.signature, plain, sealed.size() / kBlockSize);
    return unsealed;
}

} // namespace cipher
