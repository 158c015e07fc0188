// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Random.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <sys/random.h>

#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace runtime {

namespace {

// Seeds and draws from a pseudo-random 64-bit engine, and apart from it makes digit keys from the
// kernel's getrandom. A default-constructed generator takes eight words from the random device,
// and reseed() does the same again, so earlier draws do not determine what follows. The key path
// never touches the engine, so neither a reseed nor a fixed seed affects a key.
void seedFromDevice(std::mt19937_64& engine)
{
    std::random_device device;
    std::array<unsigned, 8> words{};
    for (unsigned& w : words)
        w = device();
    std::seed_seq seed(words.begin(), words.end());
    engine.seed(seed);
    secureWipe(words.data(), sizeof words);
}

} // namespace

StdRandom::StdRandom()
{
    seedFromDevice(m_engine);
}

void StdRandom::reseed()
{
    seedFromDevice(m_engine);
}

int StdRandom::below(int n)
{
    // The distribution needs a lower bound not above its upper one, so zero and negative n stop
    // here; n of 1 also returns without advancing the engine.
    if (n <= 1)
        return 0;
    std::uniform_int_distribution<int> draw(0, n - 1);
    return draw(m_engine);
}

bool isDigitKey(std::string_view text)
{
    return text.size() == kDigitKeyLength && std::all_of(text.begin(), text.end(), [](char c) {
               return c >= '0' && c <= kDigitKeyHighest;
           });
}

std::string secureDigitKey()
{
    constexpr std::size_t kDigits = kDigitKeyLength;
    constexpr unsigned kValues = kDigitKeyHighest - '0' + 1;
    // The largest multiple of the digit count not above 256: bytes from there up are drawn
    // again, so every digit is equally likely.
    constexpr unsigned kLimit = 256 / kValues * kValues;
    std::string key;
    key.reserve(kDigits);
    std::array<unsigned char, 32> bytes{};
    while (key.size() < kDigits) {
        const ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            secureWipe(bytes.data(), bytes.size());
            throw randomSourceError(errno);
        }
        // Nine digit values make the limit 28 * 9 = 252: byte 251 gives '8', while 252 to 255 are
        // skipped. Skips and short reads just cause another round.
        for (ssize_t i = 0; i < got && key.size() < kDigits; ++i)
            if (bytes[static_cast<std::size_t>(i)] < kLimit)
                key.push_back(
                    static_cast<char>('0' + bytes[static_cast<std::size_t>(i)] % kValues));
    }
    secureWipe(bytes.data(), bytes.size());
    return key;
}

} // namespace runtime
