// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/TextMode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "cipher/Filler.h"
#include "runtime/BinaryFile.h"
#include "runtime/FileReplacement.h"
#include "runtime/TextFile.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace fs = std::filesystem;
using Scanner = runtime::TextModeScanner;

namespace {

// What PlainWriter gathers before a write: big enough that the system calls cost little beside
// the copying, small enough to stay in the cache.
constexpr std::size_t kWriteBuffer = std::size_t{128} * 1024;

// Gathers the text into one fixed buffer and writes it out whenever the buffer is full; the
// buffer held plain text, so it is wiped at the end.
class PlainWriter {
public:
    explicit PlainWriter(runtime::BinaryFile& file)
        : m_file(file), m_buffer(std::make_unique<std::uint8_t[]>(kWriteBuffer))
    {
    }
    ~PlainWriter() { runtime::secureWipe(m_buffer.get(), kWriteBuffer); }
    PlainWriter(const PlainWriter&) = delete;
    PlainWriter& operator=(const PlainWriter&) = delete;

    void put(const std::uint8_t* data, std::size_t n)
    {
        while (n > 0) {
            const std::size_t take = std::min(n, kWriteBuffer - m_used);
            std::memcpy(m_buffer.get() + m_used, data, take);
            m_used += take;
            data += take;
            n -= take;
            if (m_used == kWriteBuffer)
                flush();
        }
    }
    void put(std::string_view text)
    {
        put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void lineEnd(Scanner::LineEnd kind)
    {
        put(kind == Scanner::LineEnd::CrLf ? std::string_view("\r\n") : std::string_view("\n"));
    }
    void flush()
    {
        if (m_used > 0)
            m_file.writeAll(m_buffer.get(), m_used);
        m_used = 0;
    }

private:
    runtime::BinaryFile& m_file;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_used = 0;
};

// The most filler a sealing adds.
constexpr std::size_t kMaxFiller = kBlockSize - 1;

} // namespace

// ---- TextTrim ----

// The sink of the scanner: a line is written out with its CR LF once the next one begins, so the
// last line is the one still held at the end.
struct TextTrim::State {
    State(runtime::BinaryFile& output, int cut, Scan scan)
        : out(output), pad(cut > 0 ? static_cast<std::size_t>(cut) : 0),
          runs(scan == Scan::CrLfRuns ? Scanner::Runs::CrLf : Scanner::Runs::None)
    {
    }
    ~State() { runtime::secureWipe(held); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Writes the line held so far with its CR LF: a line after it has begun.
    void endHeldLine()
    {
        out.put(held);
        out.lineEnd(Scanner::LineEnd::CrLf);
        held.clear();
    }

    void begin()
    {
        if (haveLine)
            endHeldLine();
        haveLine = true;
    }
    static bool end() { return true; }

    // Whole CR LF lines, which go out as they stand behind the line before them; the line after
    // them begins next.
    void lines(const std::uint8_t* data, std::size_t n)
    {
        if (haveLine)
            endHeldLine();
        haveLine = false;
        out.put(data, n);
    }

    // Adds line bytes, writing out all but the last `pad` bytes of the line so far.
    void bytes(const std::uint8_t* data, std::size_t n)
    {
        if (pad == 0) {
            out.put(data, n);
            return;
        }
        if (n >= pad) {
            out.put(held);
            out.put(data, n - pad);
            held.assign(reinterpret_cast<const char*>(data + n - pad), pad);
            return;
        }
        held.append(reinterpret_cast<const char*>(data), n);
        if (held.size() > pad) {
            const std::size_t release = held.size() - pad;
            out.put(std::string_view(held).substr(0, release));
            held.erase(0, release);
        }
    }

    PlainWriter out;
    const std::size_t pad;
    const Scanner::Runs runs;
    Scanner scanner;
    // The last `pad` bytes of the current line, not yet written; all of it while it is shorter.
    std::string held;
    bool haveLine = false; // at least one line has begun
};

TextTrim::TextTrim(runtime::BinaryFile& output, int cut, Scan scan)
    : m_state(std::make_unique<State>(output, cut, scan))
{
}

TextTrim::~TextTrim() = default;

bool TextTrim::feed(const std::uint8_t* data, std::size_t n)
{
    State& s = *m_state;
    s.scanner.scan(data, n, s, s.runs);
    return !s.scanner.ended();
}

void TextTrim::finish()
{
    State& s = *m_state;
    if (s.haveLine) {
        // The line is at least `pad` bytes long when it fills what is held back.
        const bool cut = s.pad >= 1 && s.held.size() == s.pad;
        if (!cut)
            s.out.put(s.held);
        s.held.clear();
    }
    s.out.flush();
}

void writeTrimmedText(const fs::path& target, int cut,
                      const std::function<void(TextTrim&)>& produce)
{
    // Locked, as a work file must be where it may bear a name while it lives (a file system
    // without unnamed files): the trimmed file may lie in a folder that other runs sweep, and a
    // sweep takes only work files that nobody holds.
    runtime::FileReplacement work(target, {.lock = true});
    runtime::BinaryFile file = work.open();
    {
        TextTrim trim(file, cut);
        produce(trim);
        trim.finish();
    }
    file.close();
    work.commit();
}

void trimTextFile(const fs::path& path, int cut)
{
    runtime::BinaryFile input = runtime::BinaryFile::openRead(path);
    writeTrimmedText(path, cut, [&](TextTrim& trim) {
        // The plain text passes through it, so it is wiped however the pass ends.
        struct Buffer {
            std::uint8_t bytes[16384];
            ~Buffer() { runtime::secureWipe(bytes, sizeof bytes); }
        };
        const auto buffer = std::make_unique<Buffer>();
        for (;;) {
            const std::size_t n = input.read(buffer->bytes, sizeof buffer->bytes);
            if (n == 0 || !trim.feed(buffer->bytes, n))
                break;
        }
        input.close();
    });
}

// ---- TextRestore ----

// The sink of the scanner: every line end as it was, the lines of a run as they stand.
struct TextRestore::State {
    explicit State(runtime::BinaryFile& output) : out(output) {}
    ~State() { runtime::secureWipe(tail.data(), tail.size()); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static void begin() {}
    void bytes(const std::uint8_t* data, std::size_t n) { out.put(data, n); }
    bool end(Scanner::LineEnd kind)
    {
        out.lineEnd(kind);
        return true;
    }
    void lines(const std::uint8_t* data, std::size_t n) { out.put(data, n); }

    // Bytes that are no longer held back.
    void pass(const std::uint8_t* data, std::size_t n)
    {
        scanner.scan(data, n, *this, Scanner::Runs::AsTheyStand);
    }

    PlainWriter out;
    Scanner scanner;
    std::array<std::uint8_t, kMaxFiller> tail{}; // the last bytes fed, not yet passed
    std::size_t held = 0;
};

TextRestore::TextRestore(runtime::BinaryFile& output) : m_state(std::make_unique<State>(output)) {}

TextRestore::~TextRestore() = default;

bool TextRestore::feed(const std::uint8_t* data, std::size_t n)
{
    State& s = *m_state;
    if (s.scanner.ended())
        return false;
    if (s.held + n <= kMaxFiller) {
        std::memcpy(s.tail.data() + s.held, data, n);
        s.held += n;
        return true;
    }
    // Everything but the last seven bytes of what is held and what came goes on.
    const std::size_t total = s.held + n;
    const std::size_t release = total - kMaxFiller;
    const std::size_t fromTail = std::min(release, s.held);
    s.pass(s.tail.data(), fromTail);
    std::memmove(s.tail.data(), s.tail.data() + fromTail, s.held - fromTail);
    s.held -= fromTail;
    const std::size_t fromData = release - fromTail;
    s.pass(data, fromData);
    std::memcpy(s.tail.data() + s.held, data + fromData, n - fromData);
    s.held += n - fromData;
    return !s.scanner.ended();
}

void TextRestore::finish(int filler)
{
    State& s = *m_state;
    std::size_t cut = 0;
    if (filler == kUnknownFiller) {
        while (cut < s.held && s.tail[s.held - 1 - cut] == kFiller)
            ++cut;
    } else if (filler > 0 && static_cast<std::size_t>(filler) <= s.held) {
        cut = static_cast<std::size_t>(filler);
    }
    // A CR still waiting at the end has no LF to come: the scanner keeps it, and it is dropped.
    s.pass(s.tail.data(), s.held - cut);
    s.held = 0;
    s.out.flush();
}

// ---- Unsealing into them ----

void unsealTrimmed(std::int64_t key, int padCount, const fs::path& sealed, const fs::path& plain)
{
    runtime::BinaryFile input = runtime::BinaryFile::openRead(sealed);
    unsealTrimmed(key, padCount, input, plain);
    runtime::secureWipe(&key, sizeof key);
}

void unsealTrimmed(std::int64_t key, int padCount, runtime::BinaryFile& input,
                   const fs::path& plain, const Work& work)
{
    runtime::BinaryFile::create(plain).close();
    // The deciphered chunks go straight into the trim, whose text replaces the plain file: the
    // same result as writing the deciphered bytes out and trimming them after, in one pass.
    writeTrimmedText(plain, padCount, [&](TextTrim& trim) {
        unseal(
            key, input, [&](const std::uint8_t* data, std::size_t n) { return trim.feed(data, n); },
            work);
    });
    runtime::secureWipe(&key, sizeof key);
}

Block unsealText(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
                 const fs::path& plain, const std::function<int(const Block& signature)>& fillerFor,
                 const Work& work, bool chained)
{
    runtime::BinaryFile output = runtime::BinaryFile::create(plain);
    const Block result = unsealText(key, chain, input, output, fillerFor, work, chained);
    runtime::secureWipe(&key, sizeof key);
    return result;
}

Block unsealText(std::int64_t key, const Block& chain, runtime::BinaryFile& input,
                 runtime::BinaryFile& plain,
                 const std::function<int(const Block& signature)>& fillerFor, const Work& work,
                 bool chained)
{
    Block chainValue = chain;
    {
        TextRestore text(plain);
        // Past a 0x1A byte the text has ended, but the chain goes on to the last block.
        unseal(
            key, input,
            [&](const std::uint8_t* data, std::size_t n) {
                text.feed(data, n);
                return true;
            },
            work, chained ? &chainValue : nullptr);
        runtime::secureWipe(&key, sizeof key);
        text.finish(fillerFor(chainValue));
    }
    plain.close();
    return chainValue;
}

} // namespace cipher
