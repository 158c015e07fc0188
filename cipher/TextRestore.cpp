// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/TextRestore.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cipher/Filler.h"
#include "runtime/BinaryFile.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace cipher {

namespace {

constexpr std::uint8_t kEndOfText = 0x1A;
// The most filler a sealing adds.
constexpr std::size_t kMaxFiller = kBlockSize - 1;
// What the writer gathers before a write.
constexpr std::size_t kBuffer = std::size_t{128} * 1024;

} // namespace

struct TextRestore::State {
    explicit State(runtime::BinaryFile& output)
        : file(output), buffer(std::make_unique<std::uint8_t[]>(kBuffer))
    {
    }
    ~State()
    {
        runtime::secureWipe(buffer.get(), kBuffer);
        runtime::secureWipe(tail.data(), tail.size());
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void put(const std::uint8_t* data, std::size_t n)
    {
        while (n > 0) {
            const std::size_t take = std::min(n, kBuffer - used);
            std::memcpy(buffer.get() + used, data, take);
            used += take;
            data += take;
            n -= take;
            if (used == kBuffer)
                flush();
        }
    }
    void flush()
    {
        if (used > 0 && file.write(buffer.get(), used) != used)
            throw runtime::diskFull();
        used = 0;
    }

    // The text mode over bytes that are no longer held back: CR LF and LF pass as they are, a CR
    // without its LF is dropped, 0x1A ends the text.
    void pass(const std::uint8_t* data, std::size_t n)
    {
        if (ended || n == 0)
            return;
        const void* eot = std::memchr(data, kEndOfText, n);
        const std::size_t limit =
            eot != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(eot) - data)
                           : n;
        std::size_t i = 0;
        if (pendingCr && limit > 0) {
            pendingCr = false;
            if (data[0] == '\n') {
                static constexpr std::uint8_t crlf[2] = {'\r', '\n'};
                put(crlf, 2);
                i = 1;
            }
        }
        while (i < limit) {
            const void* cr = std::memchr(data + i, '\r', limit - i);
            if (cr == nullptr) {
                put(data + i, limit - i);
                break;
            }
            const std::size_t at =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - data);
            put(data + i, at - i);
            if (at + 1 == limit) {
                pendingCr = true;
                i = limit;
            } else if (data[at + 1] == '\n') {
                put(data + at, 2);
                i = at + 2;
            } else {
                i = at + 1; // the CR alone is dropped
            }
        }
        if (eot != nullptr) {
            ended = true;
            pendingCr = false;
        }
    }

    runtime::BinaryFile& file;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t used = 0;
    std::array<std::uint8_t, kMaxFiller> tail{}; // the last bytes fed, not yet passed
    std::size_t held = 0;
    bool pendingCr = false; // a CR whose LF may come with the next byte
    bool ended = false;
};

TextRestore::TextRestore(runtime::BinaryFile& output) : m_state(std::make_unique<State>(output)) {}

TextRestore::~TextRestore() = default;

bool TextRestore::feed(const std::uint8_t* data, std::size_t n)
{
    State& s = *m_state;
    if (s.ended)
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
    return !s.ended;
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
    s.pass(s.tail.data(), s.held - cut);
    s.held = 0;
    // A CR at the very end has no LF to come.
    s.pendingCr = false;
    s.flush();
}

} // namespace cipher
