// SPDX-License-Identifier: GPL-3.0-or-later
// A service folder whose files anyone may have changed: a key file with junk, a journal edited by
// hand, a question file with odd lines, in sealed form (under the folder's key or another one) or
// in the plain form that a run without its shutdown leaves. The shell starts (or stops with one of
// the run time's errors), takes a few logins, answers, timer expiries and registrations, and
// closes. No step may fail with anything but the run time's errors, and when the run ended in a
// sealed folder holding a journal in its 31-line layout, the next start finds that journal
// unchanged, no signature mismatch, and every log line of the run.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FakeShellUi.h"
#include "Fakes.h"
#include "FuzzSupport.h"
#include "ManualQuestionTimer.h"
#include "cipher/SealedFile.h"
#include "runtime/Convert.h"
#include "runtime/TextFile.h"
#include "shell/QuestionTimer.h"
#include "shell/Shell.h"

namespace {

namespace files = varnel::files;
using varnel::Field;

fuzzing::ScratchFolder& scratch()
{
    static fuzzing::ScratchFolder folder;
    return folder;
}

const std::set<std::string> kAtRest = {"JournalsZ", "JournalsS", "QuestZ", "QuestS",
                                       "WarnZ",     "warnS",     "key"};

std::set<std::string> entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> textLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    runtime::TextReader reader = runtime::TextReader::open(file);
    while (!reader.eof())
        lines.push_back(reader.readLine());
    reader.close();
    return lines;
}

const std::string kMismatch = " Сигнатура регистрационного журнала не совпала! ";

// The journal layout that the start-up rebuild keeps: 31 lines, each ended by CR LF, the last one
// the root's end tag.
bool inLayout(const std::string& text)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\x1A' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            return false;
        lines += c == '\n' && i > 0 && text[i - 1] == '\r';
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return lines == 31 && text.ends_with("</Journals>\r\n");
}

int count(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

std::string attrOr(const varnel::Journal& journal, std::initializer_list<int> at, const char* name)
{
    try {
        return journal.attr(at, name);
    } catch (const runtime::RuntimeError&) {
        return {};
    }
}

// One run of the shell over the folder, its events drawn from the input.
class Run {
public:
    Run(const std::filesystem::path& root, runtime::DateTime now)
        : clock(now), shell(ui, timer, services(root))
    {
        timer.setHandler([this] { fuzzing::documented([this] { shell.Timer1Timer(); }); });
        messages.whileOpen = [this] {
            // A modal box runs the timer's events; once is enough to reach the one re-entry.
            if (m_reenter && !m_inBox) {
                m_inBox = true;
                timer.advance(varnel::QuestionTimer::kAnswerPhase);
                m_inBox = false;
            }
        };
    }

    void events(FuzzedDataProvider& input)
    {
        m_reenter = input.ConsumeBool();
        const int count = input.ConsumeIntegralInRange(0, 10);
        for (int i = 0; i < count && input.remaining_bytes() > 0; ++i)
            event(input);
    }

    varnel::ShellServices services(const std::filesystem::path& root)
    {
        return varnel::ShellServices{{clock, random, messages,
                                      [this] {
                                          ++keysDrawn;
                                          return std::string("123456780123456");
                                      }},
                                     0.5L,
                                     root};
    }

    testing_support::FakeShellUi ui;
    testing_support::ManualQuestionTimer timer;
    testing_support::ManualClock clock;
    testing_support::ScriptedRandom random;
    testing_support::RecordingMessages messages;
    int keysDrawn = 0;
    varnel::Shell shell;

private:
    void event(FuzzedDataProvider& input)
    {
        const varnel::Journal& journal = shell.state().XMLDocument1;
        switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0: {
            // A login as a slot's own user, or with any text.
            const int slot = input.ConsumeIntegralInRange(0, 5);
            if (slot <= varnel::kAdminSlot) {
                ui.setText(Field::Edit_login, attrOr(journal, {varnel::kUserList, slot}, "login"));
                ui.setText(Field::MaskEdit_password,
                           attrOr(journal, {varnel::kUserList, slot}, "password"));
            } else {
                ui.setText(Field::Edit_login, input.ConsumeRandomLengthString(24));
                ui.setText(Field::MaskEdit_password, input.ConsumeRandomLengthString(24));
            }
            fuzzing::documented([&] { shell.Button_okClick(); });
            break;
        }
        case 1:
            ui.setText(Field::Edit_AuA, input.ConsumeBool() ? shell.state().ExpectedAnswer
                                                            : input.ConsumeRandomLengthString(16));
            fuzzing::documented([&] { shell.Button_AuOkClick(); });
            break;
        case 2:
            timer.advance(input.ConsumeBool() ? varnel::QuestionTimer::kAnswerPhase
                                              : varnel::QuestionTimer::kPausePhase);
            break;
        case 3:
            ui.setTabIndex(input.ConsumeIntegralInRange(-1, 4));
            fuzzing::documented([&] { shell.TabControl1Change(); });
            break;
        case 4:
            ui.setTabIndex(input.ConsumeIntegralInRange(-1, 4));
            ui.setText(Field::Edit_name, input.ConsumeRandomLengthString(24));
            ui.setText(Field::MaskEdit_pas, input.ConsumeRandomLengthString(20));
            for (int letter = 0; letter < 5; ++letter)
                ui.setRightChecked(letter, input.ConsumeBool());
            fuzzing::documented([&] { shell.Button_changeClick(); });
            break;
        case 5:
            ui.setText(Field::Edit_q1, input.ConsumeRandomLengthString(16));
            ui.setText(Field::Edit_q2, input.ConsumeRandomLengthString(16));
            ui.setText(Field::Edit_q3, input.ConsumeRandomLengthString(16));
            fuzzing::documented([&] { shell.Button_qClick(); });
            break;
        case 6:
            fuzzing::documented([&] { shell.Button_logClick(); });
            break;
        default:
            clock.value += input.ConsumeIntegralInRange(0, 12);
            break;
        }
    }

    bool m_reenter = false;
    bool m_inBox = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool sealed = input.ConsumeBool();
    // Sealed files from another folder: the right format under another key.
    const bool foreignKey = input.ConsumeBool();
    const runtime::DateTime now = 46377.5 + input.ConsumeIntegralInRange(-3, 14);
    const std::string keyText = input.ConsumeRandomLengthString(40);
    const std::string journalText = input.ConsumeRandomLengthString(8192);
    const std::string questText = input.ConsumeRandomLengthString(2048);
    const std::string warnText = input.ConsumeRandomLengthString(256);

    fuzzing::ScratchFolder& folder = scratch();
    folder.clear();
    const std::filesystem::path& root = folder.path();
    std::filesystem::create_directory(root / files::Sh);
    for (const char* working : varnel::kWorkingFolders)
        std::filesystem::create_directory(root / working);
    fuzzing::writeFile(root / files::Key, keyText);
    fuzzing::writeFile(root / files::Journal, journalText);
    fuzzing::writeFile(root / files::Quest, questText);
    fuzzing::writeFile(root / files::Warn, warnText);
    if (sealed) {
        // Sealed under the key the file holds, when it holds one; any other key otherwise.
        std::int64_t key = 0;
        try {
            key = runtime::strToInt64(
                textLines(root / files::Key).empty() ? "" : textLines(root / files::Key)[0]);
        } catch (const runtime::ConvertError&) {
            key = 1;
        }
        if (foreignKey)
            key ^= 0x0101010101010100;
        const cipher::Block& chain = varnel::kShellChain;
        cipher::seal(key, chain, root / files::Journal, root / files::JournalSealed,
                     root / files::JournalSignature);
        cipher::seal(key, chain, root / files::Quest, root / files::QuestSealed,
                     root / files::QuestSignature);
        cipher::seal(key, chain, root / files::Warn, root / files::WarnSealed,
                     root / files::WarnSignature);
        std::filesystem::remove(root / files::Journal);
        std::filesystem::remove(root / files::Quest);
        std::filesystem::remove(root / files::Warn);
    }

    Run first(root, now);
    const bool started = fuzzing::documented([&] { first.shell.FormCreate(); });
    first.events(input);

    // What the run leaves to the next one.
    const bool journalLoaded = first.shell.state().XMLDocument1.isLoaded();
    std::string journalBefore;
    std::vector<std::string> logBefore;
    if (started && fuzzing::exists(root / files::Journal)) {
        journalBefore = fuzzing::readFile(root / files::Journal);
        first.shell.state().WarnLog.flush();
        logBefore = textLines(root / files::Warn);
    }
    if (!fuzzing::documented([&] { first.shell.FormClose(); }))
        return 0;
    // Whatever start-up reached, a closed folder keeps one form of each file, never a plain copy
    // beside its sealed form.
    for (const auto& [plain, sealedForm] :
         {std::pair{files::Journal, files::JournalSealed},
          std::pair{files::Quest, files::QuestSealed}, std::pair{files::Warn, files::WarnSealed}})
        fuzzing::require(!(fuzzing::exists(root / plain) && fuzzing::exists(root / sealedForm)),
                         "a plain copy stays beside its sealed form");
    if (!started || !journalLoaded)
        return 0;
    fuzzing::require(entries(root / files::Sh) == kAtRest, "a closed folder is not at rest");

    Run second(root, first.clock.value);
    if (!fuzzing::documented([&] { second.shell.FormCreate(); })) {
        // Only a journal outside the 31-line layout may fail to come back.
        fuzzing::require(!inLayout(journalBefore), "a 31-line journal does not start again");
        second.shell.FormClose();
        return 0;
    }
    const std::vector<std::string> log = textLines(root / files::Warn);
    if (inLayout(journalBefore)) {
        // A key rotation at this start saves the journal with a new date_k.
        if (second.keysDrawn == 0)
            fuzzing::require(fuzzing::readFile(root / files::Journal) == journalBefore,
                             "the journal changed between two runs");
        fuzzing::require(count(log, kMismatch) == count(logBefore, kMismatch),
                         "a journal sealed by the last run does not match its signature");
    }
    const std::string logText = fuzzing::readFile(root / files::Warn);
    for (const std::string& line : logBefore)
        fuzzing::require(logText.find(line) != std::string::npos,
                         "a log line of the last run is lost");
    second.shell.FormClose();
    return 0;
}
