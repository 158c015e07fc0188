// SPDX-License-Identifier: GPL-3.0-or-later
// The cipher core against OpenSSL's DES, in pairs measured in one run:
//   BM_PreparedKeyBlock / BM_OpenSSL_PreparedKeyBlock
//                                          one block per call under a key schedule prepared once:
//                                          DesKeySchedule::encrypt against DES_ecb_encrypt
//   BM_DesBlock  / BM_OpenSSL_DesBlock     one block per call with the key given in the call, its
//                                          subkeys derived every time: DesBlock against
//                                          DES_set_key_unchecked and DES_ecb_encrypt
//   BM_Shifr     / BM_OpenSSL_SealPasses   sealing a 64 MiB file; OpenSSL as an ECB pass writing
//                                          the sealed file plus a CBC pass for the chained
//                                          signature
//   BM_DeShifr   / BM_OpenSSL_EcbDecrypt   unsealing (the trim included) against a bare ECB decrypt
//   BM_Chain     / BM_OpenSSL_DesCbc       the signature chain alone against a CBC encryption of
//                                          the same 1 MiB in memory
//   BM_ShifrThreads/N, BM_DeShifrThreads/N sealing and unsealing with at most N threads (1, 2, 4
//                                          and the machine's count), against the OpenSSL passes
// Without a pair:
//   BM_SealOneCoreInterleaved, BM_SealOneCoreChainThenBlocks
//                                          the two ways to seal a chunk on one thread: the chain's
//                                          rounds interleaved with the block's, or the chain alone
//                                          and then the bulk pass
//   BM_KernelChain/K, BM_KernelBlock/K, BM_KernelBlocks/K
//                                          the chain, the lone block and the bulk pass of each
//                                          kernel K of the build (0 the build's own, labelled)
// Every benchmark reports bytes per second; scripts/bench-ratios.py prints the ratio of each pair.
//
//   cipher_bench --peak-memory <MiB> seal|unseal   seals (or unseals) a text file of that size in a
//                                      fresh child process and prints the child's peak resident
//                                      size (getrusage ru_maxrss, KiB).
//   cipher_bench --write-text <file> <MiB>   writes the benchmarks' text (lines of letters, CR LF)
//                                      of that size, for the process timings of
//                                      scripts/bench-process.sh.

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchText.h"
#include "cipher/Des.h"
#include "cipher/DesKernel.h"
#include "cipher/DesKeySchedule.h"
#include "cipher/SealedFile.h"
#include "cipher/TextMode.h"
#include "runtime/BinaryFile.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kKey = 0x5A3C7E91D2B4086FLL;
constexpr cipher::Block kChain = {0x6d, 0x61, 0x63, 0x68, 0x61, 0x69, 0x6e, 0x21};
constexpr std::size_t kFileSize = 64u << 20;
constexpr std::size_t kChunk = 16384;

// A folder of its own for the benchmark's files, removed at exit.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "cipher-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        m_path = pattern;
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    fs::path operator/(const char* name) const { return m_path / name; }

private:
    fs::path m_path;
};

struct Files {
    Scratch scratch;
    fs::path plain = scratch / "plain.txt";
    fs::path sealed = scratch / "sealed";
    fs::path signature = scratch / "signature";
    fs::path out = scratch / "out";

    Files()
    {
        bench::writeText(plain, kFileSize + 5);
        cipher::seal(kKey, kChain, plain, sealed, signature);
    }
};

Files& files()
{
    static Files f;
    return f;
}

// Each pass writes new files, on both sides of a pair: the outputs of the pass before are removed
// outside the timing. Overwriting them instead would time the file system as well, which frees the
// old file's blocks when it is truncated and, having seen a truncated file written again, pushes
// the new one to the disk when it is closed; both cost the same on either side of a pair, so they
// only blur the ratio.
void removeOutputs(benchmark::State& state, const Files& f)
{
    state.PauseTiming();
    std::error_code ec;
    fs::remove(f.out, ec);
    fs::remove(f.signature, ec);
    state.ResumeTiming();
}

DES_key_schedule openSslSchedule()
{
    cipher::Block key = cipher::keyBytes(kKey);
    DES_cblock block;
    std::memcpy(block, key.data(), 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&block, &schedule);
    return schedule;
}

// ---- One block per call ----

constexpr std::size_t kBlocksPerIteration = 1024;

void BM_PreparedKeyBlock(benchmark::State& state)
{
    std::vector<std::uint8_t> data(8 * kBlocksPerIteration, 0x5a);
    const cipher::Block key = cipher::keyBytes(kKey);
    const cipher::DesKeySchedule schedule(key.data());
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t i = 0; i < kBlocksPerIteration; ++i)
            schedule.encrypt(&data[8 * i], &data[8 * i]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_PreparedKeyBlock);

void BM_OpenSSL_PreparedKeyBlock(benchmark::State& state)
{
    std::vector<std::uint8_t> data(8 * kBlocksPerIteration, 0x5a);
    DES_key_schedule schedule = openSslSchedule();
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t i = 0; i < kBlocksPerIteration; ++i) {
            auto* block = reinterpret_cast<DES_cblock*>(&data[8 * i]);
            DES_ecb_encrypt(block, block, &schedule, DES_ENCRYPT);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpenSSL_PreparedKeyBlock);

void BM_DesBlock(benchmark::State& state)
{
    std::vector<std::uint8_t> data(8 * kBlocksPerIteration, 0x5a);
    const cipher::Block key = cipher::keyBytes(kKey);
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t i = 0; i < kBlocksPerIteration; ++i)
            cipher::DesBlock(&data[8 * i], &data[8 * i], key.data(), true);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DesBlock);

void BM_OpenSSL_DesBlock(benchmark::State& state)
{
    std::vector<std::uint8_t> data(8 * kBlocksPerIteration, 0x5a);
    const cipher::Block key = cipher::keyBytes(kKey);
    DES_cblock keyBlock;
    std::memcpy(keyBlock, key.data(), 8);
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t i = 0; i < kBlocksPerIteration; ++i) {
            DES_key_schedule schedule;
            DES_set_key_unchecked(&keyBlock, &schedule);
            auto* block = reinterpret_cast<DES_cblock*>(&data[8 * i]);
            DES_ecb_encrypt(block, block, &schedule, DES_ENCRYPT);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpenSSL_DesBlock);

// ---- Sealing ----

// One pass of OpenSSL's DES-ECB from a file into another, a chunk at a time, each block through
// DES_ecb_encrypt; enciphering fills the last block with blanks as sealing does.
void openSslEcbFile(const fs::path& from, const fs::path& to, DES_key_schedule& schedule,
                    int direction)
{
    std::uint8_t in[kChunk];
    std::uint8_t out[kChunk];
    auto input = runtime::BinaryFile::openRead(from);
    auto output = runtime::BinaryFile::create(to);
    while (const std::size_t n = input.read(in, kChunk)) {
        const std::size_t length = direction == DES_ENCRYPT ? (n + 7) / 8 * 8 : n;
        std::memset(in + n, ' ', length - n);
        for (std::size_t i = 0; i + 8 <= length; i += 8)
            DES_ecb_encrypt(reinterpret_cast<DES_cblock*>(&in[i]),
                            reinterpret_cast<DES_cblock*>(&out[i]), &schedule, direction);
        output.write(out, length);
    }
    output.close();
}

// Sealing (unsealing) the benchmark's file with at most `threads` threads, 0 for the machine's.
void shifrPasses(benchmark::State& state, unsigned threads)
{
    Files& f = files();
    const cipher::Work work{nullptr, threads};
    for ([[maybe_unused]] auto _ : state) {
        removeOutputs(state, f);
        runtime::BinaryFile input = runtime::BinaryFile::openRead(f.plain);
        cipher::seal(kKey, kChain, input, f.out, f.signature, work);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(f.plain)));
}

void deShifrPasses(benchmark::State& state, unsigned threads)
{
    Files& f = files();
    const cipher::Work work{nullptr, threads};
    for ([[maybe_unused]] auto _ : state) {
        removeOutputs(state, f);
        runtime::BinaryFile input = runtime::BinaryFile::openRead(f.sealed);
        cipher::unsealTrimmed(kKey, 3, input, f.out, work);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fs::file_size(f.sealed)));
}

void BM_Shifr(benchmark::State& state)
{
    shifrPasses(state, 0);
}
BENCHMARK(BM_Shifr)->Unit(benchmark::kMillisecond)->UseRealTime();

// ECB of every block into the sealed file, then a second pass over the plain file in CBC mode whose
// last block is the chained signature. Filler as in sealing.
void BM_OpenSSL_SealPasses(benchmark::State& state)
{
    Files& f = files();
    DES_key_schedule schedule = openSslSchedule();
    std::vector<std::uint8_t> in(kChunk);
    std::vector<std::uint8_t> out(kChunk);
    for ([[maybe_unused]] auto _ : state) {
        removeOutputs(state, f);
        openSslEcbFile(f.plain, f.out, schedule, DES_ENCRYPT);
        DES_cblock iv;
        std::memcpy(iv, kChain.data(), 8);
        auto input = runtime::BinaryFile::openRead(f.plain);
        while (const std::size_t n = input.read(in.data(), kChunk)) {
            const std::size_t padded = (n + 7) / 8 * 8;
            std::memset(in.data() + n, ' ', padded - n);
            DES_ncbc_encrypt(in.data(), out.data(), static_cast<long>(padded), &schedule, &iv,
                             DES_ENCRYPT);
        }
        auto signature = runtime::BinaryFile::create(f.signature);
        signature.write(iv, 8);
        signature.close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(f.plain)));
}
BENCHMARK(BM_OpenSSL_SealPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Unsealing ----

void BM_DeShifr(benchmark::State& state)
{
    deShifrPasses(state, 0);
}
BENCHMARK(BM_DeShifr)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSSL_EcbDecrypt(benchmark::State& state)
{
    Files& f = files();
    DES_key_schedule schedule = openSslSchedule();
    for ([[maybe_unused]] auto _ : state) {
        removeOutputs(state, f);
        openSslEcbFile(f.sealed, f.out, schedule, DES_DECRYPT);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fs::file_size(f.sealed)));
}
BENCHMARK(BM_OpenSSL_EcbDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Scaling with threads ----

void threadCounts(benchmark::internal::Benchmark* b)
{
    const auto machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int n : {1, 2, 4})
        if (n < machine)
            b->Arg(n);
    b->Arg(machine);
}

void BM_ShifrThreads(benchmark::State& state)
{
    shifrPasses(state, static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_ShifrThreads)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeShifrThreads(benchmark::State& state)
{
    deShifrPasses(state, static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_DeShifrThreads)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The chain alone ----

constexpr std::size_t kChainBytes = 1u << 20;

void BM_Chain(benchmark::State& state)
{
    std::vector<std::uint8_t> data(kChainBytes, 0x41);
    const cipher::Block key = cipher::keyBytes(kKey);
    const cipher::DesKeySchedule schedule(key.data());
    cipher::Block chain = kChain;
    for ([[maybe_unused]] auto _ : state) {
        schedule.chain(chain, data.data(), data.size() / 8);
        benchmark::DoNotOptimize(chain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Chain);

void BM_OpenSSL_DesCbc(benchmark::State& state)
{
    std::vector<std::uint8_t> data(kChainBytes, 0x41);
    std::vector<std::uint8_t> out(kChainBytes);
    DES_key_schedule schedule = openSslSchedule();
    DES_cblock iv;
    std::memcpy(iv, kChain.data(), 8);
    for ([[maybe_unused]] auto _ : state) {
        DES_ncbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &schedule, &iv,
                         DES_ENCRYPT);
        benchmark::DoNotOptimize(iv);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpenSSL_DesCbc);

// ---- Sealing on one core ----

// Over 1 MiB in chunks of 16 KiB, as a file too small to share is sealed on the calling thread.
template <bool Interleaved>
void sealOneCore(benchmark::State& state)
{
    std::vector<std::uint8_t> data(kChainBytes, 0x41);
    std::vector<std::uint8_t> out(kChunk);
    const cipher::Block key = cipher::keyBytes(kKey);
    const cipher::DesKeySchedule schedule(key.data());
    cipher::Block chain = kChain;
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t at = 0; at < data.size(); at += kChunk) {
            if constexpr (Interleaved) {
                schedule.sealBlocks(chain, data.data() + at, out.data(), kChunk / 8);
            } else {
                schedule.chain(chain, data.data() + at, kChunk / 8);
                schedule.encryptBlocks(data.data() + at, out.data(), kChunk / 8);
            }
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::DoNotOptimize(chain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_SealOneCoreInterleaved(benchmark::State& state)
{
    sealOneCore<true>(state);
}
BENCHMARK(BM_SealOneCoreInterleaved);

void BM_SealOneCoreChainThenBlocks(benchmark::State& state)
{
    sealOneCore<false>(state);
}
BENCHMARK(BM_SealOneCoreChainThenBlocks);

// ---- Each kernel ----

void eachKernel(benchmark::internal::Benchmark* b)
{
    for (std::size_t k = 0; k < cipher::kernel::kernels().size(); ++k)
        b->Arg(static_cast<std::int64_t>(k));
}

const cipher::kernel::DesKernel& kernelOf(benchmark::State& state)
{
    const auto& kernel = *cipher::kernel::kernels()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(kernel.name);
    return kernel;
}

void BM_KernelChain(benchmark::State& state)
{
    std::vector<std::uint8_t> data(kChainBytes, 0x41);
    const cipher::Block key = cipher::keyBytes(kKey);
    const cipher::DesKeySchedule schedule(key.data(), kernelOf(state));
    cipher::Block chain = kChain;
    for ([[maybe_unused]] auto _ : state) {
        schedule.chain(chain, data.data(), data.size() / 8);
        benchmark::DoNotOptimize(chain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_KernelChain)->Apply(eachKernel);

void BM_KernelBlock(benchmark::State& state)
{
    std::vector<std::uint8_t> data(8 * kBlocksPerIteration, 0x5a);
    const cipher::Block key = cipher::keyBytes(kKey);
    const cipher::DesKeySchedule schedule(key.data(), kernelOf(state));
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t i = 0; i < kBlocksPerIteration; ++i)
            schedule.encrypt(&data[8 * i], &data[8 * i]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_KernelBlock)->Apply(eachKernel);

void BM_KernelBlocks(benchmark::State& state)
{
    std::vector<std::uint8_t> data(kChunk, 0x5a);
    std::vector<std::uint8_t> out(kChunk);
    const cipher::Block key = cipher::keyBytes(kKey);
    const cipher::DesKeySchedule schedule(key.data(), kernelOf(state));
    for ([[maybe_unused]] auto _ : state) {
        schedule.encryptBlocks(data.data(), out.data(), kChunk / 8);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_KernelBlocks)->Apply(eachKernel);

// ---- Peak memory ----

// The peak resident size of a child that seals or unseals a text file of the given size: the
// file is made and, for unsealing, sealed here first, so the child does only the one call.
int peakMemory(const char* mebibytes, const char* what)
{
    const std::size_t size = std::strtoull(mebibytes, nullptr, 10) << 20;
    const bool sealing = std::strcmp(what, "seal") == 0;
    Scratch scratch;
    bench::writeText(scratch / "plain.txt", size);
    if (!sealing)
        cipher::seal(kKey, kChain, scratch / "plain.txt", scratch / "sealed", scratch / "sig");
    // A fresh process, so that nothing of this one's history counts.
    std::fflush(nullptr);
    const std::string folder = (scratch / "").string();
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::execl("/proc/self/exe", "cipher_bench", "--one-call", what, folder.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("{\"file_mib\": %s, \"call\": \"%s\", \"peak_rss_kib\": %ld}\n", mebibytes,
                sealing ? "Shifr" : "DeShifr", usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// The one call of a peak-memory measurement, on the files that peakMemory made in `folder`.
int oneCall(const char* what, const char* folder)
{
    const fs::path dir = folder;
    if (std::strcmp(what, "seal") == 0)
        cipher::seal(kKey, kChain, dir / "plain.txt", dir / "sealed", dir / "sig");
    else
        cipher::unsealTrimmed(kKey, 0, dir / "sealed", dir / "back.txt");
    return 0;
}

int run(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--one-call") == 0)
        return oneCall(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemory(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--write-text") == 0) {
        bench::writeText(argv[2], std::strtoull(argv[3], nullptr, 10) << 20);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace

// A failed file operation (a full disk, a folder that cannot be made) ends the run with its
// message and status 1 rather than with an abort.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cipher_bench: %s\n", error.what());
        return 1;
    }
}
