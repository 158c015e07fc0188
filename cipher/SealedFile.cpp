#include "cipher/SealedFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

#include "cipher/BlockWorker.h"
#include "cipher/DesKeySchedule.h"
#include "runtime/BinaryFile.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkSize = 16384;
constexpr std::size_t kBlockSize = 8;
// The filler: a blank, which the trim's text reading takes for an ordinary character.
constexpr std::uint8_t kFiller = 0x20;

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

std::uint64_t sizeOf(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The key schedule of the program's key variable, re-derived whenever the variable has changed
// since it was last read. Nothing else runs inside a chunk, so reading the variable once per chunk
// is reading it at every block.
class KeyInUse {
public:
    explicit KeyInUse(const std::int64_t& variable) : m_variable(variable) { refresh(true); }
    ~KeyInUse() { runtime::secureWipe(&m_key, sizeof m_key); }
    KeyInUse(const KeyInUse&) = delete;
    KeyInUse& operator=(const KeyInUse&) = delete;

    const DesKeySchedule& schedule()
    {
        refresh(false);
        return m_schedule;
    }

private:
    void refresh(bool force)
    {
        if (!force && m_variable == m_key)
            return;
        m_key = m_variable;
        Block bytes = keyBytes(m_key);
        m_schedule.setKey(bytes.data());
        runtime::secureWipe(bytes.data(), bytes.size());
    }

    const std::int64_t& m_variable;
    std::int64_t m_key = 0;
    DesKeySchedule m_schedule;
};

// Writes the trimmed text to a file through one fixed buffer; a short write is a full disk, as it
// would be for a text file.
class TrimWriter {
public:
    explicit TrimWriter(runtime::BinaryFile& file) : m_file(file) {}
    ~TrimWriter() { runtime::secureWipe(m_buffer, sizeof m_buffer); }
    TrimWriter(const TrimWriter&) = delete;
    TrimWriter& operator=(const TrimWriter&) = delete;

    void put(const std::uint8_t* data, std::size_t n)
    {
        while (n > 0) {
            const std::size_t take = std::min(n, sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, data, take);
            m_used += take;
            data += take;
            n -= take;
            if (m_used == sizeof m_buffer)
                flush();
        }
    }
    void put(const std::string& text)
    {
        put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void lineEnd()
    {
        static constexpr std::uint8_t crlf[2] = {'\r', '\n'};
        put(crlf, 2);
    }
    void flush()
    {
        if (m_used > 0 && m_file.write(m_buffer, m_used) != m_used)
            throw runtime::diskFull();
        m_used = 0;
    }

private:
    runtime::BinaryFile& m_file;
    std::uint8_t m_buffer[kChunkSize];
    std::size_t m_used = 0;
};

// The first position from `i` on that holds LF, CR or 0x1A, else n. Eight bytes at a time: a byte
// equal to the pattern is a zero byte of the xor, which the borrow of the subtraction reveals; the
// lowest flag is exact, and with the bytes loaded little-endian it is the first in the text.
std::size_t endOfRun(const std::uint8_t* data, std::size_t i, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        const auto zeroBytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, data + i, 8);
            const std::uint64_t hits = zeroBytes(w ^ (ones * '\n')) | zeroBytes(w ^ (ones * '\r')) |
                                       zeroBytes(w ^ (ones * 0x1A));
            if (hits != 0)
                return i + static_cast<std::size_t>(std::countr_zero(hits) / 8);
        }
    }
    while (i < n && data[i] != '\n' && data[i] != '\r' && data[i] != 0x1A)
        ++i;
    return i;
}

// The trim as one streaming pass. Reads the text the way the run time's text mode does (a line
// ends at LF or CR LF, a CR not followed by LF is dropped, 0x1A ends the text; a line exists as
// soon as any byte of it is there) and writes every line but the last with CR LF, the last one
// without a line end and without its last `padCount` bytes when it is at least that long.
// Only the last `padCount` bytes of the current line are held back, so memory stays fixed however
// long a line is.
class TrimPass {
public:
    TrimPass(TrimWriter& out, int padCount)
        : m_out(out), m_pad(padCount > 0 ? static_cast<std::size_t>(padCount) : 0)
    {
    }
    ~TrimPass() { runtime::secureWipe(m_held); }
    TrimPass(const TrimPass&) = delete;
    TrimPass& operator=(const TrimPass&) = delete;

    // Feeds a piece of the file; returns false once the text has ended (0x1A).
    bool feed(const std::uint8_t* data, std::size_t n)
    {
        std::size_t i = 0;
        while (i < n) {
            const std::uint8_t c = data[i];
            if (c == 0x1A) {
                m_pendingCr = false;
                return false;
            }
            if (m_pendingCr) {
                m_pendingCr = false;
                if (c == '\n') {
                    m_closed = true;
                    ++i;
                    continue;
                }
                // The CR alone is dropped; c starts nothing new, the line has begun already.
            }
            if (c == '\n' || c == '\r') {
                beginLineIfClosed();
                if (c == '\n')
                    m_closed = true;
                else
                    m_pendingCr = true;
                ++i;
                continue;
            }
            const std::size_t j = endOfRun(data, i + 1, n);
            beginLineIfClosed();
            append(data + i, j - i);
            i = j;
        }
        return true;
    }

    // The end of the text: the last line, cut or whole, without a line end.
    void finish()
    {
        if (!m_haveLine)
            return;
        const bool cut = m_pad >= 1 && m_pad <= m_lineLength;
        if (!cut)
            m_out.put(m_held);
        m_held.clear();
    }

private:
    void beginLineIfClosed()
    {
        if (m_haveLine && m_closed) {
            m_out.put(m_held);
            m_out.lineEnd();
            m_held.clear();
            m_lineLength = 0;
        }
        m_haveLine = true;
        m_closed = false;
    }

    // Adds line bytes, writing out all but the last m_pad bytes of the line so far.
    void append(const std::uint8_t* data, std::size_t n)
    {
        m_lineLength += n;
        if (m_pad == 0) {
            m_out.put(data, n);
            return;
        }
        if (n >= m_pad) {
            m_out.put(m_held);
            m_out.put(data, n - m_pad);
            m_held.assign(reinterpret_cast<const char*>(data + n - m_pad), m_pad);
            return;
        }
        m_held.append(reinterpret_cast<const char*>(data), n);
        if (m_held.size() > m_pad) {
            const std::size_t release = m_held.size() - m_pad;
            m_out.put(reinterpret_cast<const std::uint8_t*>(m_held.data()), release);
            m_held.erase(0, release);
        }
    }

    TrimWriter& m_out;
    const std::size_t m_pad;
    std::string m_held; // the last bytes of the current line, not yet written
    std::uint64_t m_lineLength = 0;
    bool m_haveLine = false;  // at least one line has begun
    bool m_closed = false;    // the current line has had its line end
    bool m_pendingCr = false; // a CR whose LF may come with the next byte
};

// A fresh, uniquely named file beside `target`, so that no file of the person's is overwritten.
fs::path createTemporaryBeside(const fs::path& target)
{
    const fs::path folder = target.parent_path();
    std::string pattern = (folder / (target.filename().string() + ".trim-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw runtime::ioErrorFromErrno(errno);
    ::close(fd);
    return fs::path(pattern);
}

// Writes the text that `produce` gives into a fresh file beside `target` and renames it over
// `target`: at every moment one complete version is there under the name. If anything fails the
// fresh file goes and `target` stays as it was.
template <class Produce>
void replaceThroughTemporary(const fs::path& target, Produce produce)
{
    const fs::path temporary = createTemporaryBeside(target);
    try {
        runtime::BinaryFile file = runtime::BinaryFile::create(temporary);
        {
            TrimWriter writer(file);
            produce(writer);
            writer.flush();
        }
        file.close();
        std::error_code ec;
        fs::rename(temporary, target, ec);
        // Not ignored: the text would be under a name nobody knows while the work looked done.
        if (ec)
            throw runtime::ioErrorFromErrno(ec.value());
    } catch (...) {
        std::error_code ec;
        fs::remove(temporary, ec);
        throw;
    }
}

// The chunk loop of sealing and unsealing: read up to a chunk, let the transform fill the output
// buffer and say how many of its bytes to pass on, hand those to the sink; stop after an empty
// read or when the sink says so (a short write, the end of the text); report between chunks, and
// on a cancel close the input and throw Cancelled.
class ChunkPump {
public:
    ChunkPump(runtime::BinaryFile& input, Progress* progress, std::uint64_t total)
        : m_input(input), m_progress(progress), m_total(total),
          m_buffers(std::make_unique<ChunkBuffers>())
    {
    }

    template <class Transform, class Sink>
    void run(Transform transform, Sink sink)
    {
        std::uint64_t done = 0;
        for (;;) {
            const std::size_t n = m_input.read(m_buffers->input, kChunkSize);
            const std::size_t produced = transform(m_buffers->input, m_buffers->output, n);
            const bool goOn = produced == 0 || sink(m_buffers->output, produced);
            if (n == 0 || !goOn)
                return;
            done += n;
            if (m_progress != nullptr && !m_progress->report(done, m_total)) {
                m_worker.reset();
                // Closed without a check; the caller removes what was written.
                runtime::BinaryFile closing = std::move(m_input);
                throw Cancelled();
            }
        }
    }

    // The second thread, for a chunk big enough to share; started with the first such chunk.
    BlockWorker* worker(std::size_t blocks)
    {
        if (blocks < kMinBlocksForWorker)
            return nullptr;
        if (!m_workerTried) {
            m_worker = BlockWorker::startIfUseful();
            m_workerTried = true;
        }
        return m_worker.get();
    }

private:
    runtime::BinaryFile& m_input;
    Progress* m_progress;
    std::uint64_t m_total;
    std::unique_ptr<ChunkBuffers> m_buffers;
    std::unique_ptr<BlockWorker> m_worker;
    bool m_workerTried = false;
};

} // namespace

void SealedFile::Shifr(const fs::path& plain, const fs::path& sealed, const fs::path& signature)
{
    runtime::BinaryFile input = runtime::BinaryFile::openRead(plain);
    seal(input, sealed, signature, nullptr);
}

void SealedFile::seal(runtime::BinaryFile& input, const fs::path& sealed, const fs::path& signature,
                      Progress* progress)
{
    Block chainValue = m_initialChain;
    PadCount = 0;
    runtime::BinaryFile output = runtime::BinaryFile::create(sealed);
    {
        KeyInUse key(m_key);
        ChunkPump pump(input, progress, progress != nullptr ? sizeOf(input.path()) : 0);
        const auto encipher = [&](std::uint8_t* in, std::uint8_t* out, std::size_t n) {
            const std::size_t blocks = (n + kBlockSize - 1) / kBlockSize;
            if (n % kBlockSize != 0) {
                std::memset(in + n, kFiller, blocks * kBlockSize - n);
                PadCount = static_cast<int>(blocks * kBlockSize - n);
            }
            const DesKeySchedule& schedule = key.schedule();
            if (BlockWorker* worker = pump.worker(blocks)) {
                // The blocks on their own on the second core, the serial chain on this one.
                worker->post(schedule, true, in, out, blocks);
                schedule.chain(chainValue, in, blocks);
                worker->wait();
            } else {
                schedule.sealBlocks(chainValue, in, out, blocks);
            }
            return blocks * kBlockSize;
        };
        // A short write ends the sealing; the signature is still written.
        const auto write = [&](const std::uint8_t* out, std::size_t count) {
            return output.write(out, count) == count;
        };
        pump.run(encipher, write);
    }
    runtime::BinaryFile signatureFile = runtime::BinaryFile::create(signature);
    signatureFile.write(chainValue.data(), chainValue.size());
    signatureFile.close();
    runtime::secureWipe(chainValue.data(), chainValue.size());
    input.close();
    output.close();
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
    replaceThroughTemporary(plain, [&](TrimWriter& writer) {
        TrimPass pass(writer, PadCount);
        KeyInUse key(m_key);
        ChunkPump pump(input, progress, progress != nullptr ? sizeOf(input.path()) : 0);
        const auto decipher = [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
            const std::size_t blocks = n / kBlockSize;
            const DesKeySchedule& schedule = key.schedule();
            if (BlockWorker* worker = pump.worker(blocks)) {
                // The first half on the second core, the second half here.
                const std::size_t first = blocks / 2;
                worker->post(schedule, false, in, out, first);
                schedule.decryptBlocks(in + first * kBlockSize, out + first * kBlockSize,
                                       blocks - first);
                worker->wait();
            } else {
                schedule.decryptBlocks(in, out, blocks);
            }
            // A final partial block (only a damaged file has one) is passed on as it stands.
            std::memcpy(out + blocks * kBlockSize, in + blocks * kBlockSize,
                        n - blocks * kBlockSize);
            return n;
        };
        // The trim stops at the end of the text (0x1A); nothing after it could reach the result.
        const auto trim = [&](const std::uint8_t* out, std::size_t count) {
            return pass.feed(out, count);
        };
        pump.run(decipher, trim);
        pass.finish();
        input.close();
    });
}

void SealedFile::trim(const fs::path& plain)
{
    runtime::BinaryFile input = runtime::BinaryFile::openRead(plain);
    replaceThroughTemporary(plain, [&](TrimWriter& writer) {
        TrimPass pass(writer, PadCount);
        auto buffers = std::make_unique<ChunkBuffers>();
        for (;;) {
            const std::size_t n = input.read(buffers->input, kChunkSize);
            if (n == 0 || !pass.feed(buffers->input, n))
                break;
        }
        pass.finish();
        input.close();
    });
}

} // namespace cipher
