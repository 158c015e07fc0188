#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>

#include "QtTestApp.h"
#include "encryptor/Seams.h"

namespace tessik_testing {

// One QApplication for the whole test program, on the offscreen platform. It is made before the
// first test and destroyed after the last, while the toolkit can still tear down in order.
inline testing::Environment* const qtEnvironment =
    testing::AddGlobalTestEnvironment(new testing_support::QtTestEnvironment("tessik-test"));

// A file dialog that answers from a script: a path, or nothing for a cancelled dialog.
class ScriptedDialog final : public tessik::FileDialog {
public:
    std::optional<std::filesystem::path> execute() override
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

// A progress display that records what it is told and cancels when asked to.
class FakeProgressFactory final : public tessik::ProgressFactory {
public:
    class Display final : public cipher::Progress {
    public:
        explicit Display(FakeProgressFactory& owner) : m_owner(owner) {}
        bool report(std::uint64_t done, std::uint64_t total) override
        {
            ++m_owner.reports;
            m_owner.lastDone = done;
            m_owner.lastTotal = total;
            return !m_owner.cancel;
        }

    private:
        FakeProgressFactory& m_owner;
    };

    std::unique_ptr<cipher::Progress> start(const std::string& text, std::uint64_t total) override
    {
        ++starts;
        label = text;
        startTotal = total;
        return std::make_unique<Display>(*this);
    }

    bool cancel = false;
    int starts = 0;
    int reports = 0;
    std::string label;
    std::uint64_t startTotal = 0;
    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;
};

} // namespace tessik_testing
