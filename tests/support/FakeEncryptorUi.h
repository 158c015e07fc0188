// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fakes.h"
#include "encryptor/EncryptorUi.h"
#include "runtime/Messages.h"
#include "runtime/Random.h"
#include "runtime/Services.h"

namespace testing_support {

// A file dialog that answers from a script: a path, or nothing for a cancelled dialog (also once
// the script runs out).
class ScriptedDialog {
public:
    std::optional<std::filesystem::path> execute()
    {
        ++shown;
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void choose(const std::filesystem::path& path) { answers.emplace_back(path); }
    void cancel() { answers.emplace_back(std::nullopt); }

    std::deque<std::optional<std::filesystem::path>> answers;
    int shown = 0;
};

// Progress displays that record what they are told and cancel when asked to: at once when
// `cancel` is set, or each after `cancelAfter` reports.
class FakeProgress {
public:
    class Display final : public cipher::Progress {
    public:
        explicit Display(FakeProgress& owner) : m_owner(owner), m_left(owner.cancelAfter) {}
        bool report(std::uint64_t done, std::uint64_t total) override
        {
            ++m_owner.reports;
            if (m_owner.onReport)
                m_owner.onReport(m_owner.reports);
            m_owner.lastDone = done;
            m_owner.lastTotal = total;
            return !m_owner.cancel && (m_left < 0 || m_left-- > 0);
        }

    private:
        FakeProgress& m_owner;
        int m_left;
    };

    std::unique_ptr<cipher::Progress> start(const std::string& text, std::uint64_t total)
    {
        ++starts;
        label = text;
        startTotal = total;
        return std::make_unique<Display>(*this);
    }

    // Runs at every report with the count of reports so far (a signal in the middle of the work).
    std::function<void(int)> onReport;
    bool cancel = false;
    int cancelAfter = -1; // reports of each display before the person cancels; -1 never
    int starts = 0;
    int reports = 0;
    std::string label;
    std::uint64_t startTotal = 0;
    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;
};

// The services of the encryptor's core in a test: a manual clock, scripted draws, the boxes the
// test gives, and drawn keys taken from `keys` in order, then made of the digits of a fixed-seed
// generator (each draw another key, as the secure source gives).
class FakeEncryptorServices {
public:
    runtime::Services services(runtime::Messages& messages)
    {
        return {clock, random, messages, [this] { return drawKey(); }};
    }

    ManualClock clock;
    ScriptedRandom random;
    std::deque<std::string> keys;
    int keyDraws = 0;

private:
    std::string drawKey()
    {
        ++keyDraws;
        if (!keys.empty()) {
            std::string key = keys.front();
            keys.pop_front();
            return key;
        }
        std::string key;
        for (std::size_t i = 0; i < runtime::kDigitKeyLength; ++i)
            key += static_cast<char>('0' + m_digits.below(runtime::kDigitKeyHighest - '0' + 1));
        return key;
    }

    runtime::StdRandom m_digits{2027};
};

// The encryptor's window as scripts: the open and save dialogs answer from their scripts, the
// progress displays record; the boxes are the core's, given with its services.
class FakeEncryptorUi final : public tessik::EncryptorUi {
public:
    std::optional<std::filesystem::path> chooseInput() override { return openDialog.execute(); }
    std::optional<std::filesystem::path> chooseOutput() override { return saveDialog.execute(); }
    std::unique_ptr<cipher::Progress> startProgress(const std::string& label,
                                                    std::uint64_t total) override
    {
        return progress.start(label, total);
    }
    // Questions are recorded and answered from `answers`, then by `unscriptedAnswer`.
    bool ask(const std::string& question) override
    {
        questions.push_back(question);
        if (answers.empty())
            return unscriptedAnswer;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void notice(const std::string& text) override { notices.push_back(text); }
    // The question before an encode under the delivered key: counted, answered by
    // `publicKeyAnswer`.
    bool encodeUnderPublicKey() override
    {
        ++publicKeyQuestions;
        return publicKeyAnswer;
    }
    int publicKeyQuestions = 0;
    bool publicKeyAnswer = true;

    std::vector<std::string> questions;
    std::deque<bool> answers;
    bool unscriptedAnswer = true;
    std::vector<std::string> notices;

    ScriptedDialog openDialog;
    ScriptedDialog saveDialog;
    FakeProgress progress;
};

} // namespace testing_support
