// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Journal.h"
#include "QuestionTimer.h"
#include "Rules.h"
#include "ServiceFiles.h"
#include "ShellUi.h"
#include "cipher/SealedFile.h"
#include "runtime/Clock.h"
#include "runtime/DateTime.h"
#include "runtime/FolderLock.h"
#include "runtime/Messages.h"
#include "runtime/Random.h"
#include "runtime/RuntimeError.h"
#include "runtime/ScopeGuard.h"
#include "runtime/Services.h"
#include "runtime/TextFile.h"

namespace varnel {

// What the shell takes from outside: the platform's services that every program's core takes
// (the clock, the random draws for question kinds, arguments and numbers, the message box, the
// source of a new administrator key), and the shell's own settings. The program passes the real
// ones; tests pass fakes.
struct ShellServices : runtime::Services {
    // The secret angle of the secret function, in radians (a setting).
    long double secretAngle;
    // The working directory: every path of the shell is relative to it.
    std::filesystem::path root = ".";
};

enum class FailureKind { WrongAnswer, MissedAnswer };

// The login field's initial text; it is put back when a failed answer sends the user away.
inline constexpr std::string_view kLoginPrompt = "Логин";

// The boxes of an annulment and of an expired password: what happened, then who can help, since
// only the administrator registers a user again.
inline constexpr std::string_view kAnnulledMessage =
    "Логин аннулирован, перерегистрируйтесь\nОбратитесь к администратору";
inline constexpr std::string_view kExpiredMessage =
    "Время действия пароля вышло, перерегистрируйтесь\nОбратитесь к администратору";
// The line under the reason after a user's first failure in this run.
inline constexpr std::string_view kLastChanceText =
    "Ещё одна ошибка до перезапуска оболочки аннулирует вход.";

// What a registration writes into the answers of the control questions it draws, until "Сделано"
// stores the user's own: no earlier answer is then accepted for a new question. It holds a line
// feed, which no one-line field can hold, so no typed answer equals it; in the journal it reads
// as "&#10;" followed by the words. A control question marked so is never asked: the secret
// function is asked in its place.
inline constexpr std::string_view kUnanswered = "\nответ не внесён";

// The program-wide variables of the shell.
struct ShellState {
    std::filesystem::path JournalPath; // set by start-up
    std::int64_t AdminKey = 0;
    int PadCount = 0; // filler bytes appended by the last sealing under AdminKey in this run
    runtime::LogWriter WarnLog;      // open for appending from start-up to shutdown
    std::filesystem::path QuestFile; // bound at start-up, empty until then
    int CurrentSlot = 0;
    std::string ExpectedAnswer;
    std::array<int, kUserSlots> WrongAnswers{};
    Journal XMLDocument1;
};

// The rules of the access shell, one method per event handler of the shell window. A method that
// fails throws runtime::RuntimeError with the exact message, and with the line below it that names
// the file and the step that failed (Steps.h): a handler that works on the journal names it and
// its own step unless a step inside named the error first. The window runs every handler through
// runtime::guarded, which shows both lines in the error box.
class Shell {
public:
    Shell(ShellUi& ui, QuestionTimer& timer, ShellServices services);

    // Start-up and shutdown of the service folder. Start-up first locks the folder; when another
    // run holds it, it says so in a message box and touches nothing (startRefused()). Shutdown
    // does nothing in a run that does not hold the lock, and gives it up once it has finished.
    void FormCreate();
    void FormClose();
    bool startRefused() const noexcept { return m_startRefused; }

    // Login pane and the way back to it.
    void Button_okClick();
    void Button_clearClick();
    void Button_exitClick();
    void Button_logClick();

    // Authentication answer and the periodic question.
    void Button_AuOkClick();
    void Timer1Timer();
    void count_failure(FailureKind kind);
    void annul_user();

    // Administration page.
    void TabControl1Change();
    void Button_closeClick();
    void Button_changeClick();
    void Button_qClick();
    // "Журнал предупреждений": the warnings log as its file holds it now, for the administrator
    // alone (the administration page is open).
    void Button_warnLogClick();

    // Whether the administrator may leave the administration page or its slot: true when no
    // control questions drawn by a registration wait for their answers, or when the administrator,
    // asked, chooses to leave them unanswered (the pane is then put away). False keeps the
    // administrator at the questions.
    bool mayLeaveQuestions();
    // Whether the administrator may leave the administration page: the control questions first
    // (mayLeaveQuestions), then the values typed for the shown slot and not yet applied, which
    // the administrator is asked about. False keeps the administrator on the page.
    bool mayLeavePage();

    // Shows in the authentication pane the time left to answer the pending question, or nothing
    // when no answer is awaited there. Returns the milliseconds left, -1 when nothing counts down.
    std::int64_t showTimeLeft();
    // "Осталось на ответ: 1:59", the seconds rounded up.
    static std::string timeLeftText(std::int64_t milliseconds);

    // Saves the journal document to JournalPath, with its signature beside it (the pending one
    // first), as every handler that changes the journal does.
    void saveJournal();

    // The lines that tell a user about the password's end and the working state.
    // "Пароль действует до 29.12.2026".
    static std::string passwordEndText(runtime::DateTime end);
    // "Открыты папки A, C в /home/user/desk"; one folder, or none, said so.
    static std::string openFoldersText(const std::vector<std::string>& folders,
                                       const std::string& where);
    // "Следующий вопрос около 12:05", to the nearest minute.
    static std::string nextQuestionText(runtime::DateTime at);
    // The working folder as the person knows it: absolute, without "." parts or a final "/".
    std::string workingFolderText() const;

    ShellState& state() noexcept { return m_state; }
    const ShellState& state() const noexcept { return m_state; }

    // A path of the shell resolved in its working directory. A file of the service folder, while
    // the run holds the folder, is reached through the folder that the run opened and locked, so
    // that a rename of the service folder during the run moves nothing of the run elsewhere (see
    // runtime::heldFolderPath). The service folder's own name stays a name in the working
    // directory: its visibility is a line in the working directory's ".hidden".
    std::filesystem::path at(const std::filesystem::path& relative) const;
    // The service folder as the run holds it (its own, whatever its name is now); its name in the
    // working directory while no run holds it.
    std::filesystem::path serviceFolder() const;

    // The secret function: x / sin(angle) in 80-bit precision, rounded to nearest with ties to
    // even, as decimal text.
    static std::string secretFunction(int x, long double angle);
    // The secret function's argument is drawn from 0 to this less one.
    static constexpr int kSecretArguments = 10;

private:
    // Appends "<clock text><eventText>" to the warnings log.
    void warn(std::string_view eventText);
    // Chooses a question kind and fills Label_auQ and ExpectedAnswer (login and periodic question).
    void askQuestion(bool questionFileOpenForEveryKind);

    // --- start-up and shutdown helpers (ShellLifecycle.cpp) ---
    // Fails with a line that says how to prepare the folder when it has no service folder.
    void requirePreparedFolder() const;
    // The key file's first line as a number.
    std::int64_t readKeyFile() const;
    // Unseals the three service files, or takes over the plain form that a run without its
    // shutdown left behind; tells which were taken over (journal, question file, warnings log).
    std::array<bool, 3> unsealServiceFiles();
    void rebuildJournal();
    // Compares the journal with its stored signature (or the pending one of a change cut off half
    // way) and logs a mismatch; the fresh signature then stands as the stored one through the run.
    void checkJournalSignature();
    void rotateExpiredKey();
    // Seals one service file at shutdown and puts its sealed form in place, which it adds to
    // `sealedNow`; the journal is first held against the signature of the run's last save.
    void sealServiceFile(int index, std::vector<std::filesystem::path>& sealedNow);
    // Sealing and unsealing under AdminKey and the shell's chain (ServiceCipher): a sealing sets
    // PadCount and gives its signature back, an unsealing trims by PadCount. ShifrText seals a
    // text in memory for its signature alone.
    cipher::Sealing Shifr(const std::filesystem::path& plain, const std::filesystem::path& sealed);
    cipher::Sealing ShifrText(std::string_view plain);
    void DeShifr(const std::filesystem::path& sealed, const std::filesystem::path& plain);
    // The service files that are in plain form through this run, and so are sealed at shutdown:
    // journal, question file, warnings log.
    std::array<bool, 3> m_plainInRun{};
    runtime::FolderLock m_lock;
    bool m_startRefused = false;

    // --- login, answer and periodic question helpers (ShellLogin.cpp, ShellAnswer.cpp,
    // ShellTimer.cpp) ---
    void tryLogin();
    void checkAnswer();
    void timerExpired();
    void adminLogin(int slot);
    void userLogin(int slot, const std::string& typedLogin);
    void refuseLogin(const std::string& typedLogin);
    // The secret-function question (kind 0) into Label_auQ and ExpectedAnswer.
    void askSecretFunction();
    // Replaces ExpectedAnswer and wipes the old one.
    void setExpectedAnswer(std::string answer);
    // Timer expiries: the pause is over, or the answer did not come in time.
    void askNextQuestion();
    void missedAnswer();
    // Another user takes the screen: the phase running for the user of CurrentSlot ends there. A
    // pending question counts as that user's missed answer, a pause simply ends.
    void endLastUsersPhase();

    // Runs the body of a handler that works on the journal as its step `step` (Steps.h).
    template <class Body>
    static void inJournalStep(const char* step, Body&& body)
    {
        runtime::inStep(files::Journal, step, std::forward<Body>(body));
    }
    // Runs the body of a login, answer or timer handler as its step. When it ends with an error,
    // the window is first left with something to press (leaveAWayOn), then the error goes on to
    // the box.
    template <class Body>
    void withAWayOn(const char* step, Body&& body)
    {
        inJournalStep(step, [&] {
            const runtime::OnFailure wayOn([this] { leaveAWayOn(); });
            body();
        });
    }
    void leaveAWayOn();
    // Hides the working folders and the service folder, as leaving the working state does.
    void hideFolders();
    // The password end of the user of CurrentSlot: in the authentication pane when it is near,
    // in the working pane always.
    void showPasswordEnd(runtime::DateTime now);
    // The working pane after a right answer: the folders opened, the next question, the password.
    void showWorkingPane(const std::vector<std::string>& openFolders);
    void hideWorkingPane();
    // Set when the user of CurrentSlot has left the screen ("Окно регистрации", or another
    // login): what is still counted for them calls up no pane and no box.
    bool m_userAway = true;
    // The password end of the user of CurrentSlot, read at the login.
    runtime::DateTime m_passwordEnd = 0;
    // Whether the control question `element` of `slot` has an answer stored for it.
    bool controlQuestionAnswered(int slot, int element) const;

    // --- administration helpers (ShellAdmin.cpp) ---
    // The bodies of TabControl1Change, Button_changeClick and Button_qClick.
    void showSlot();
    void registerUser();
    // The steps of a registration into slot `s` once its values are checked: the user's login,
    // password, dates and rights stored (and the dates shown), with the earlier answers dropped;
    // the control questions drawn, their texts read from the question file (nothing where it has
    // no question to draw); the drawn questions put on their pane for the answers.
    using QuestionTexts = std::array<std::string, kQuestionsPerUser>;
    void storeUser(int s, const std::string& name, const std::string& password);
    std::optional<QuestionTexts> drawUserQuestions(int s);
    void showDrawnQuestions(int s, const QuestionTexts& questions);
    void saveAnswers();
    // The log line of a registration into `slot`.
    void warnAdded(const std::string& name, int slot);
    // Draws the three control questions of `slot` from the question file's `count` - 1 questions:
    // no question twice until every one has been drawn.
    void drawQuestions(int slot, int count);
    // True while the control-questions pane shows questions that wait for their answers.
    bool questionsWaiting() const;
    // Hides the control-questions pane and empties its answer fields.
    void putAwayQuestions();
    // The slot whose drawn questions the control-questions pane shows, -1 for none.
    int m_questionsSlot = -1;
    // The administration page with no slot chosen, as the administrator's login opens it: the
    // slot's fields are not usable until a tab is chosen.
    void chooseNoSlot();
    // The slot whose values the page's fields were loaded with, -1 for none.
    int m_shownSlot = -1;
    // True when the fields hold values typed for the shown slot that are not in the journal.
    bool slotEdited() const;
    // Asks whether those values may go (`question`, `dropButton`); true when there are none.
    bool mayDropEdits(const std::string& question, const std::string& dropButton);
    // "пользователя 2": the slot as the questions name it.
    static std::string slotName(int slot);

    ShellUi& m_ui;
    QuestionTimer& m_timer;
    ShellServices m_services;
    ShellState m_state;
};

} // namespace varnel
