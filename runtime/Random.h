// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace runtime {

// The run time's pseudo-random draws. Tests install a scripted or fixed-seed one.
class Random {
public:
    virtual ~Random() = default;
    // Reseeds the generator (from std::random_device in the real one).
    virtual void reseed() = 0;
    // A uniform draw from 0 to n-1 (n >= 1).
    virtual int below(int n) = 0;
};

class StdRandom final : public Random {
public:
    StdRandom();
    explicit StdRandom(unsigned seed) : m_engine(seed) {}
    void reseed() override;
    int below(int n) override;

private:
    std::mt19937_64 m_engine;
};

// The text of a drawn key: this many decimal digits, each 0 to 8.
inline constexpr std::size_t kDigitKeyLength = 15;
inline constexpr char kDigitKeyHighest = '8';

// Whether `text` is a drawn key's text.
bool isDigitKey(std::string_view text);

// A key text from the operating system's secure source (see kDigitKeyLength).
std::string secureDigitKey();

} // namespace runtime
