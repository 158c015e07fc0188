// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include <string>
#include <vector>

#include "Rules.h"
#include "StartFolder.h"
#include "Steps.h"
#include "Warnings.h"
#include "runtime/FolderAttributes.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace varnel {

namespace {

Warning failureWarning(FailureKind kind)
{
    return kind == FailureKind::WrongAnswer ? Warning::WrongAnswer : Warning::MissedAnswer;
}

// The line of the login pane that tells the user why they are back there.
std::string failureReason(FailureKind kind, bool annulled)
{
    std::string reason =
        kind == FailureKind::WrongAnswer ? "Ответ на вопрос неверен." : "Время на ответ вышло.";
    reason += annulled ? " Логин аннулирован." : " Войдите снова.";
    return reason;
}

} // namespace

void Shell::showWorkingPane(const std::vector<std::string>& openFolders)
{
    m_ui.setText(Field::Label_workFolders, openFoldersText(openFolders, workingFolderText()));
    m_ui.setText(Field::Label_workNext,
                 nextQuestionText(m_services.clock.now() +
                                  static_cast<double>(QuestionTimer::kPausePhase) / 86400000.0));
    m_ui.setText(Field::Label_workExpiry, passwordEndText(m_passwordEnd));
    m_ui.setPaneShown(Pane::Work, true);
}

void Shell::hideWorkingPane()
{
    m_ui.setPaneShown(Pane::Work, false);
}

std::string Shell::openFoldersText(const std::vector<std::string>& folders,
                                   const std::string& where)
{
    if (folders.empty())
        return "Ни одна папка не открыта в " + where;
    std::string names;
    for (const std::string& folder : folders)
        names += (names.empty() ? "" : ", ") + folder;
    return (folders.size() == 1 ? "Открыта папка " : "Открыты папки ") + names + " в " + where;
}

std::string Shell::nextQuestionText(runtime::DateTime at)
{
    // To the nearest minute: half a minute on, then the minute begun.
    const runtime::DateTimeParts parts = runtime::decodeDateTime(at + 30.0 / 86400.0);
    return "Следующий вопрос около " + std::to_string(parts.hour) +
           (parts.minute < 10 ? ":0" : ":") + std::to_string(parts.minute);
}

std::string Shell::workingFolderText() const
{
    return knownFolder(m_services.root).string();
}

void Shell::Button_AuOkClick()
{
    withAWayOn(steps::kAnswer, [this] { checkAnswer(); });
}

void Shell::checkAnswer()
{
    m_ui.setPaneShown(Pane::Auth, false);

    std::string answer = m_ui.text(Field::Edit_AuA);
    const bool correct = answer == m_state.ExpectedAnswer;
    runtime::secureWipe(answer);

    if (!correct) {
        m_ui.setPaneShown(Pane::Login, true);
        showTimeLeft();
        // The answer phase runs on: its expiry counts a missed answer unless a right one comes.
        count_failure(FailureKind::WrongAnswer);
        return;
    }

    // Stopped first, so an expiry cannot come into the middle of opening the working state.
    m_timer.stop();
    runtime::setFolderHidden(at(files::Sh));
    std::vector<std::string> opened;
    for (int letter = 0; letter < static_cast<int>(kWorkingFolders.size()); ++letter) {
        const char* folder = kWorkingFolders[static_cast<std::size_t>(letter)];
        // Only exactly "0" withholds a right; any other text grants it.
        if (m_state.XMLDocument1.right(m_state.CurrentSlot, letter) == "0") {
            runtime::setFolderHidden(at(folder));
        } else {
            runtime::setFolderNormal(at(folder));
            opened.emplace_back(folder);
        }
    }
    m_ui.setPaneShown(Pane::LogButton, true);
    m_timer.setInterval(QuestionTimer::kPausePhase);
    m_timer.start();
    showTimeLeft();
    showWorkingPane(opened);
}

void Shell::count_failure(FailureKind kind)
{
    // A failed answer closes what the right answers had opened, before anything else can fail:
    // an authentication whose failure leaves the folders open would protect nothing.
    hideFolders();
    const int slot = m_state.CurrentSlot;
    // Only the four user slots have a counter. The administrator's slot reaches here when a
    // hand-edited journal gives it another login than "Admin": that ends the handler with the run
    // time's range error before anything is counted.
    if (slot < 0 || slot >= kUserSlots)
        throw runtime::rangeCheckError();
    const int failures = ++m_state.WrongAnswers[static_cast<std::size_t>(slot)];
    if (!m_userAway) {
        // Back at the login pane: the user's login no longer stands there for the next person,
        // and one line says what happened.
        m_ui.setText(Field::Edit_login, std::string(kLoginPrompt));
        m_ui.setText(Field::Label_reason, failureReason(kind, failures > 1));
        // Before the second failure strikes, the user knows it is the last one.
        m_ui.setText(Field::Label_lastChance,
                     failures == 1 ? std::string(kLastChanceText) : std::string());
        m_ui.focus(Field::Edit_login);
    }
    const std::string login = m_state.XMLDocument1.login(slot);
    warn(warningText(failureWarning(kind), login));
    if (failures > 1)
        annul_user();
}

void Shell::annul_user()
{
    // Nothing is pending for an annulled user: a running answer phase would count its expiry on
    // the blanked slot, against whoever is registered there next.
    m_timer.stop();
    const int slot = m_state.CurrentSlot;
    const std::string login = m_state.XMLDocument1.login(slot);
    if (slot < 0 || slot >= kUserSlots)
        throw runtime::rangeCheckError();
    m_state.WrongAnswers[static_cast<std::size_t>(slot)] = 0;

    Journal& journal = m_state.XMLDocument1;
    journal.setLogin(slot, "");
    journal.setPassword(slot, "");
    journal.setRegistered(slot, "0");
    journal.setPasswordExpiry(slot, "0");
    for (int letter = 0; letter < static_cast<int>(kWorkingFolders.size()); ++letter)
        journal.setRight(slot, letter, "0");
    saveJournal();

    warn(warningText(Warning::Annulled, login));
    // A user who has left is not at the screen to read it; the log line records the annulment.
    if (!m_userAway)
        m_services.messages.showMessage(std::string(kAnnulledMessage));
}

} // namespace varnel
