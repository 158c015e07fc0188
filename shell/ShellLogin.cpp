// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include <cmath>
#include <optional>

#include "Rules.h"
#include "Steps.h"
#include "Warnings.h"
#include "runtime/Convert.h"
#include "runtime/DateTime.h"
#include "runtime/FolderAttributes.h"
#include "runtime/RuntimeError.h"
#include "runtime/Wipe.h"

namespace varnel {

namespace {

constexpr const char* kSecretQuestion = "Введите значение секретной функции для ";

// The folders a login shows or hides, in the order they are set: the working folders, then the
// service folder.
template <class Set>
void setLoginFolders(const std::filesystem::path& root, Set set)
{
    for (const char* folder : kWorkingFolders)
        set(root / folder);
    set(root / files::Sh);
}

} // namespace

std::string Shell::secretFunction(int x, long double angle)
{
    const long double value = static_cast<long double>(x) / sinl(angle);
    // nearbyintl rounds under the current mode, which is round-to-nearest-even by default.
    const long double rounded = nearbyintl(value);
    // Outside the 64-bit range (a sine of almost 0, or NaN) the conversion would be undefined.
    constexpr long double kLimit = 9223372036854775808.0L; // 2^63
    if (!(rounded >= -kLimit && rounded < kLimit))
        throw runtime::invalidFloatingPointOperation();
    return runtime::intToStr(static_cast<std::int64_t>(rounded));
}

void Shell::Button_okClick()
{
    withAWayOn(steps::kLogin, [this] { tryLogin(); });
}

void Shell::tryLogin()
{
    m_ui.setPaneShown(Pane::Login, false);
    // The reason for the last return to this pane belongs to the last attempt.
    m_ui.setText(Field::Label_reason, "");
    m_ui.setText(Field::Label_lastChance, "");

    const std::string typedLogin = m_ui.text(Field::Edit_login);
    std::string typedPassword = m_ui.text(Field::MaskEdit_password);
    const runtime::WipeOnExit wipeTyped(typedPassword);
    // Whatever comes of the attempt, the password is not left in the pane for the next person.
    m_ui.setText(Field::MaskEdit_password, "");

    int match = -1;
    for (int slot = 0; slot <= kAdminSlot; ++slot) {
        const std::string login = m_state.XMLDocument1.login(slot);
        std::string password = m_state.XMLDocument1.password(slot);
        const runtime::WipeOnExit wipeStored(password);
        if (login == typedLogin && password == typedPassword) {
            match = slot;
            break;
        }
    }
    runtime::secureWipe(typedPassword);

    if (match < 0)
        refuseLogin(typedLogin);
    else if (typedLogin == kAdminLogin)
        adminLogin(match);
    else
        userLogin(match, typedLogin);
}

void Shell::adminLogin(int slot)
{
    // The administrator takes the screen: a question pending for the last user counts now as
    // that user's missed answer, and nothing more is asked of them over the page.
    endLastUsersPhase();
    const runtime::DateTime remindAt =
        runtime::strToDateTime(m_state.XMLDocument1.reminderDate(slot));
    if (m_services.clock.now() > remindAt) {
        m_state.XMLDocument1.setReminderDate(
            slot, runtime::dateTimeToStr(m_services.clock.now() + kJournalReminderDays));
        saveJournal();
        m_services.messages.showMessage("Пора просматривать журналы");
    }
    m_ui.setPaneShown(Pane::Admin, true);
    chooseNoSlot();
    m_ui.setPaneShown(Pane::LogButton, true);
    setLoginFolders(m_services.root, runtime::setFolderNormal);
}

void Shell::userLogin(int slot, const std::string& typedLogin)
{
    const runtime::DateTime expiresAt =
        runtime::strToDateTime(m_state.XMLDocument1.passwordExpiry(slot));
    const runtime::DateTime now = m_services.clock.now();
    if (now > expiresAt) {
        // In memory only: the next save of the run carries it to the file.
        m_state.XMLDocument1.setPassword(slot, kExpiredPassword);
        m_ui.setPaneShown(Pane::Login, true);
        warn(warningText(Warning::PasswordExpired, typedLogin));
        m_services.messages.showMessage(std::string(kExpiredMessage));
        return;
    }

    // Accepted. A question pending for another user counts now as that user's missed answer and
    // this user gets the full two minutes; the same user again keeps the running countdown.
    if (slot != m_state.CurrentSlot)
        endLastUsersPhase();
    m_state.CurrentSlot = slot;
    m_userAway = false;
    m_passwordEnd = expiresAt;

    m_ui.setPaneEnabled(Pane::Auth, true);
    askQuestion(false);
    showPasswordEnd(now);
    m_ui.setPaneVisible(Pane::Auth, true);
    m_ui.setText(Field::Edit_AuA, "");
    m_ui.focus(Field::Edit_AuA);
    // A running answer phase of this user keeps its countdown: only the rest of its two minutes
    // is left.
    m_timer.setInterval(QuestionTimer::kAnswerPhase);
    m_timer.start();
    showTimeLeft();
}

void Shell::refuseLogin(const std::string& typedLogin)
{
    m_ui.setPaneShown(Pane::Login, true);
    warn(warningText(Warning::AccessDenied, typedLogin));
    m_services.messages.showMessage("Логин или пароль введены неверно.");
}

void Shell::Button_clearClick()
{
    m_ui.setText(Field::Edit_login, "");
    m_ui.setText(Field::MaskEdit_password, "");
}

void Shell::Button_exitClick()
{
    m_ui.closeWindow();
}

void Shell::Button_logClick()
{
    // Control questions drawn for a registration are answered first, and typed values are applied,
    // unless the administrator chooses to leave them.
    if (!mayLeavePage())
        return;
    hideFolders();
    m_ui.setPaneShown(Pane::LogButton, false);
    hideWorkingPane();
    m_ui.setPaneShown(Pane::Admin, false);
    // The user leaves the screen: no later question is asked of them, so a running pause ends.
    // A question already asked stays pending, and its expiry counts for them without calling
    // them back to the screen.
    m_ui.setPaneShown(Pane::Auth, false);
    if (m_timer.running() && m_timer.phase() == QuestionTimer::Phase::Pause)
        m_timer.stop();
    m_userAway = true;
    m_ui.setText(Field::Label_reason, "");
    m_ui.setText(Field::Label_lastChance, "");
    m_ui.setPaneShown(Pane::Login, true);
    showTimeLeft();
}

void Shell::hideFolders()
{
    setLoginFolders(m_services.root, runtime::setFolderHidden);
}

void Shell::endLastUsersPhase()
{
    m_userAway = true;
    m_ui.setPaneShown(Pane::Auth, false);
    hideWorkingPane();
    if (!m_timer.running())
        return;
    const QuestionTimer::Phase phase = m_timer.phase();
    if (phase == QuestionTimer::Phase::Idle)
        return;
    m_timer.stop();
    if (phase == QuestionTimer::Phase::Answer)
        count_failure(FailureKind::MissedAnswer);
}

void Shell::leaveAWayOn()
{
    const auto usable = [this](Pane pane) {
        return m_ui.paneVisible(pane) && m_ui.paneEnabled(pane);
    };
    if (usable(Pane::Login) || usable(Pane::Auth) || usable(Pane::Admin) || usable(Pane::LogButton))
        return;
    // Nothing left to press: back to the login pane, as after "Окно регистрации", since the
    // working state was not reached or cannot go on.
    hideFolders();
    m_ui.setPaneShown(Pane::Auth, false);
    hideWorkingPane();
    m_ui.setPaneShown(Pane::Login, true);
}

void Shell::showPasswordEnd(runtime::DateTime now)
{
    const std::string text = passwordEndText(m_passwordEnd);
    // Near its end the password is named with the question; never in a box, which would take
    // from the answer's two minutes.
    m_ui.setText(Field::Label_auExpiry,
                 m_passwordEnd - now <= kPasswordNoticeDays ? text : std::string());
    m_ui.setText(Field::Label_workExpiry, text);
}

std::string Shell::passwordEndText(runtime::DateTime end)
{
    const runtime::DateTimeParts parts = runtime::decodeDateTime(end);
    const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return "Пароль действует до " + two(parts.day) + "." + two(parts.month) + "." +
           std::to_string(parts.year);
}

void Shell::askQuestion(bool questionFileOpenForEveryKind)
{
    m_services.random.reseed();
    const int kind = m_services.random.below(4);

    // The periodic question opens the file before it looks at the kind, so a missing file
    // fails for every kind; the login opens it only for a control question.
    std::optional<runtime::TextReader> quest;
    const auto openQuestions = [&] {
        runtime::inStep(files::Quest, steps::kReadQuestion,
                        [&] { quest.emplace(runtime::TextReader::open(at(m_state.QuestFile))); });
    };
    if (questionFileOpenForEveryKind)
        openQuestions();

    if (kind == 0) {
        askSecretFunction();
    } else {
        const int element = kind - 1;
        const int number =
            runtime::strToInt(m_state.XMLDocument1.questionNumber(m_state.CurrentSlot, element));
        if (!quest)
            openQuestions();
        const std::string question = runtime::inStep(files::Quest, steps::kReadQuestion, [&] {
            return runtime::readLineAt(*quest, number);
        });
        if (!questionFileOpenForEveryKind)
            quest->close();
        if (controlQuestionAnswered(m_state.CurrentSlot, element)) {
            m_ui.setText(Field::Label_auQ, question);
            setExpectedAnswer(m_state.XMLDocument1.answer(m_state.CurrentSlot, element));
        } else {
            // Drawn at a registration whose answers were never stored: no answer is the right
            // one, so the secret function is asked instead.
            askSecretFunction();
        }
    }

    if (quest && quest->isOpen())
        quest->close();
}

bool Shell::controlQuestionAnswered(int slot, int element) const
{
    std::string answer = m_state.XMLDocument1.answer(slot, element);
    const runtime::WipeOnExit wipeAnswer(answer);
    return answer != kUnanswered;
}

void Shell::askSecretFunction()
{
    const int argument = m_services.random.below(kSecretArguments);
    m_ui.setText(Field::Label_auQ, kSecretQuestion + runtime::intToStr(argument));
    setExpectedAnswer(secretFunction(argument, m_services.secretAngle));
}

void Shell::setExpectedAnswer(std::string answer)
{
    // Swapped in only once the new answer is known, so a failing step leaves the old one.
    std::swap(m_state.ExpectedAnswer, answer);
    runtime::secureWipe(answer);
}

} // namespace varnel
