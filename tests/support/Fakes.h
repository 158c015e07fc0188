// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ShellConstants.h"
#include "runtime/Clock.h"
#include "runtime/Messages.h"
#include "runtime/Random.h"

namespace testing_support {

// A clock that shows what the test sets.
class ManualClock final : public runtime::Clock {
public:
    explicit ManualClock(runtime::DateTime start = kProvisionedAt) : value(start) {}
    runtime::DateTime now() override
    {
        ++readings;
        return value;
    }
    runtime::DateTime value;
    int readings = 0;
};

// Draws taken from a script in order; a fixed-seed generator once the script runs out.
class ScriptedRandom final : public runtime::Random {
public:
    explicit ScriptedRandom(std::vector<int> script = {}, unsigned seed = 12345)
        : m_script(script.begin(), script.end()), m_fallback(seed)
    {
    }
    void reseed() override { ++reseeds; }
    int below(int n) override
    {
        lastBound = n;
        if (m_script.empty())
            return m_fallback.below(n);
        const int v = m_script.front();
        m_script.pop_front();
        if (v < 0 || v >= n)
            throw std::logic_error("scripted draw out of range");
        return v;
    }
    void push(int v) { m_script.push_back(v); }
    int reseeds = 0;
    int lastBound = 0;

private:
    std::deque<int> m_script;
    runtime::StdRandom m_fallback;
};

// Records the texts of message and error boxes. `whileOpen` runs while a message box is "open",
// as a modal box's own event loop would run pending events.
class RecordingMessages final : public runtime::Messages {
public:
    void showMessage(const std::string& text) override
    {
        messages.push_back(text);
        if (whileOpen)
            whileOpen();
    }
    void showError(const std::string& text) override
    {
        errorBoxes.push_back(text);
        errors.push_back(text.substr(0, text.find('\n')));
    }
    std::vector<std::string> messages;
    // The first line of each error box: the run time's own text.
    std::vector<std::string> errors;
    // Each error box whole, with the line that says which file and which step.
    std::vector<std::string> errorBoxes;
    std::function<void()> whileOpen;
};

} // namespace testing_support
