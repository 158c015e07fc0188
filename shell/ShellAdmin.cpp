// SPDX-License-Identifier: GPL-3.0-or-later
// The administration page: viewing a user slot, registering it, and storing the new user's
// answers to the three control questions.

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuestionFile.h"
#include "Rules.h"
#include "Shell.h"
#include "Steps.h"
#include "Warnings.h"
#include "runtime/Convert.h"
#include "runtime/DateTime.h"
#include "runtime/OneLine.h"
#include "runtime/RuntimeError.h"
#include "runtime/TextFile.h"
#include "runtime/Wipe.h"

namespace varnel {

namespace {

constexpr std::array<Field, 3> kQuestionLabels = {Field::Label_q1, Field::Label_q2,
                                                  Field::Label_q3};
constexpr std::array<Field, 3> kAnswerFields = {Field::Edit_q1, Field::Edit_q2, Field::Edit_q3};
constexpr const char* kChooseSlot = "Выберите пользователя";

// Why the values typed for `slot` cannot be registered, or nothing: checked before anything is
// written, so a refused registration changes nothing.
std::optional<std::string> registrationRefusal(int slot, const std::string& name,
                                               const std::string& password)
{
    // Right after the administrator's login no slot is selected; the administrator's own slot
    // never has a tab, so nothing outside the four user slots is ever written.
    if (slot < 0 || slot >= kUserSlots)
        return kChooseSlot;
    // An empty login is what an annulled slot has, and "Admin" would take the administrator's
    // path at login.
    if (name.empty())
        return "Введите имя пользователя.";
    if (name == kAdminLogin)
        return "Имя " + std::string(kAdminLogin) +
               " принадлежит администратору, выберите другое имя пользователя.";
    // A line break or a control character could never be typed at the login again.
    for (const auto& [value, what] :
         {std::pair<const std::string&, const char*>{name, "Имя пользователя"},
          {password, "Пароль"}}) {
        if (!runtime::isOneLine(value))
            return std::string(what) + " " + std::string(runtime::kNoLineBreaks);
    }
    if (!passwordLengthAllowed(password))
        return "Пароль должен содержать " + passwordLengthText() + ".";
    return std::nullopt;
}

} // namespace

void Shell::TabControl1Change()
{
    inJournalStep(steps::kViewSlot, [this] { showSlot(); });
}

void Shell::showSlot()
{
    const int k = m_ui.tabIndex();
    // The questions on the pane belong to the slot just registered: another slot is shown only
    // once they are answered or left, and staying keeps that slot's tab and fields.
    if (questionsWaiting() && k != m_questionsSlot && !mayLeaveQuestions()) {
        m_ui.setTabIndex(m_questionsSlot);
        return;
    }
    // Nor are values typed for the slot shown so far dropped without asking.
    if (k != m_shownSlot && !mayDropEdits("Перейти на вкладку " + slotName(k) + " и отбросить их?",
                                          "Отбросить и перейти")) {
        m_ui.setTabIndex(m_shownSlot);
        return;
    }
    Journal& journal = m_state.XMLDocument1;

    // The fields take the chosen slot's values from here on, also when one of them cannot be
    // read: what was loaded stays usable, and applying writes the whole slot anew.
    m_shownSlot = k;
    m_ui.setSlotEnabled(true);
    m_ui.setText(Field::Label_status, std::string());
    m_ui.setText(Field::Edit_name, journal.login(k));
    std::string password = journal.password(k);
    const runtime::WipeOnExit wipePassword(password);
    // An expired password has no password left to show: the field stays empty until a new one
    // is typed, so applying without one is refused instead of storing the marker.
    m_ui.setText(Field::MaskEdit_pas, password == kExpiredPassword ? std::string() : password);
    m_ui.setText(Field::Edit_date, journal.registered(k));
    m_ui.setText(Field::Edit_expiry, journal.passwordExpiry(k));
    for (int letter = 0; letter < static_cast<int>(kWorkingFolders.size()); ++letter)
        m_ui.setRightChecked(letter, journal.right(k, letter) != "0");
}

void Shell::chooseNoSlot()
{
    m_ui.setTabIndex(-1);
    m_shownSlot = -1;
    m_ui.setSlotEnabled(false);
    m_ui.setText(Field::Label_status, std::string());
}

std::string Shell::slotName(int slot)
{
    return "«Пользователь " + std::to_string(slot + 1) + "»";
}

bool Shell::slotEdited() const
{
    if (m_shownSlot < 0 || !m_ui.paneVisible(Pane::Admin) || !m_ui.slotEnabled())
        return false;
    const Journal& journal = m_state.XMLDocument1;
    try {
        if (m_ui.text(Field::Edit_name) != journal.login(m_shownSlot))
            return true;
        std::string typed = m_ui.text(Field::MaskEdit_pas);
        const runtime::WipeOnExit wipeTyped(typed);
        std::string stored = journal.password(m_shownSlot);
        const runtime::WipeOnExit wipeStored(stored);
        if (typed != (stored == kExpiredPassword ? std::string() : stored))
            return true;
        for (int letter = 0; letter < static_cast<int>(kWorkingFolders.size()); ++letter) {
            if (m_ui.rightChecked(letter) != (journal.right(m_shownSlot, letter) != "0"))
                return true;
        }
    } catch (const std::exception&) {
        // A slot that cannot be read back is asked about: what the fields hold may be all of it.
        return true;
    }
    return false;
}

bool Shell::mayDropEdits(const std::string& question, const std::string& dropButton)
{
    if (!slotEdited())
        return true;
    const std::string text = "Изменения на вкладке " + slotName(m_shownSlot) +
                             " не внесены кнопкой «Внести изменения». " + question;
    if (m_ui.confirmDroppingEdits(text, dropButton))
        return true;
    m_ui.focus(Field::Edit_name);
    return false;
}

bool Shell::mayLeavePage()
{
    return mayLeaveQuestions() && mayDropEdits("Уйти и отбросить их?", "Отбросить и уйти");
}

void Shell::Button_closeClick()
{
    if (mayLeavePage())
        m_ui.closeWindow();
}

bool Shell::questionsWaiting() const
{
    return m_questionsSlot >= 0 && m_ui.paneVisible(Pane::Questions) &&
           m_ui.paneEnabled(Pane::Questions);
}

bool Shell::mayLeaveQuestions()
{
    if (!questionsWaiting())
        return true;
    if (!m_ui.confirmLeavingUnanswered()) {
        m_ui.focus(kAnswerFields.front());
        return false;
    }
    // Left unanswered: the questions stay marked so, and the secret function is asked in their
    // place until the slot is registered again.
    putAwayQuestions();
    return true;
}

void Shell::putAwayQuestions()
{
    m_ui.setPaneShown(Pane::Questions, false);
    for (const Field field : kAnswerFields)
        m_ui.setText(field, std::string());
    m_questionsSlot = -1;
}

void Shell::Button_changeClick()
{
    inJournalStep(steps::kRegister, [this] { registerUser(); });
}

void Shell::registerUser()
{
    const int s = m_ui.tabIndex();
    const std::string name = m_ui.text(Field::Edit_name);
    std::string password = m_ui.text(Field::MaskEdit_pas);
    const runtime::WipeOnExit wipePassword(password);
    if (const std::optional<std::string> refusal = registrationRefusal(s, name, password)) {
        m_services.messages.showMessage(*refusal);
        return;
    }
    storeUser(s, name, password);
    const std::optional<QuestionTexts> questions = drawUserQuestions(s);
    if (!questions) {
        // The user is stored all the same, so the registration is logged.
        warnAdded(name, s);
        m_services.messages.showMessage("В файле вопросов нет ни одного вопроса.");
        return;
    }
    showDrawnQuestions(s, *questions);
    // The numbers of the questions drawn.
    saveJournal();
    warnAdded(name, s);
}

void Shell::storeUser(int s, const std::string& name, const std::string& password)
{
    Journal& journal = m_state.XMLDocument1;
    m_ui.setText(Field::Label_status, std::string());
    // The pane comes up again only with the questions drawn now, never with older or placeholder
    // captions that the answers would be stored against.
    m_ui.setPaneShown(Pane::Questions, false);
    m_questionsSlot = -1;
    // The slot's earlier answers belong to its earlier questions (and perhaps to an earlier user):
    // none of them is accepted any more, whatever becomes of the draw, until "Сделано" stores
    // the answers to the questions drawn now.
    for (int q = 0; q < kQuestionsPerUser; ++q)
        journal.setAnswer(s, q, kUnanswered);
    journal.setLogin(s, name);
    journal.setPassword(s, password);
    journal.setRegistered(s, runtime::dateTimeToVariantText(m_services.clock.now()));
    m_ui.setText(Field::Edit_date, journal.registered(s));
    journal.setPasswordExpiry(s,
                              runtime::dateTimeToStr(m_services.clock.now() + kPasswordLifeDays));
    m_ui.setText(Field::Edit_expiry, journal.passwordExpiry(s));
    for (int letter = 0; letter < static_cast<int>(kWorkingFolders.size()); ++letter)
        journal.setRight(s, letter, m_ui.rightChecked(letter) ? "1" : "0");
    saveJournal();
}

std::optional<Shell::QuestionTexts> Shell::drawUserQuestions(int s)
{
    m_services.random.reseed();

    runtime::TextReader quest = runtime::inStep(files::Quest, steps::kDrawQuestions, [&] {
        return runtime::TextReader::open(at(m_state.QuestFile));
    });
    // lines[k] is the text of question number k; lines[0] holds N.
    std::vector<std::string> lines{quest.readLine()};
    const int n = questionCount(lines.front());
    // Question numbers run from 1 to N-1; with fewer than two there is nothing to draw.
    if (n < 2) {
        quest.close();
        return std::nullopt;
    }

    drawQuestions(s, n);
    const Journal& journal = m_state.XMLDocument1;
    std::array<int, kQuestionsPerUser> asked{};
    for (int q = 0; q < kQuestionsPerUser; ++q)
        asked[q] = std::max(0, runtime::strToInt(journal.questionNumber(s, q)));
    // One pass over the file, ending at its end: a number far beyond the last line costs nothing.
    const int last = *std::max_element(asked.begin(), asked.end());
    while (static_cast<int>(lines.size()) <= last && !quest.eof())
        lines.push_back(quest.readLine());
    QuestionTexts texts;
    for (int q = 0; q < kQuestionsPerUser; ++q) {
        const auto k = static_cast<std::size_t>(asked[q]);
        texts[q] = k < lines.size() ? lines[k] : std::string();
    }
    quest.close();
    return texts;
}

void Shell::showDrawnQuestions(int s, const QuestionTexts& questions)
{
    for (int q = 0; q < kQuestionsPerUser; ++q)
        m_ui.setText(kQuestionLabels[q], questions[q]);
    m_ui.setPaneShown(Pane::Questions, true);
    m_questionsSlot = s;
    m_ui.focus(kAnswerFields.front());
}

void Shell::drawQuestions(int slot, int count)
{
    // Each number uniformly from 1 to count - 1; one drawn already is drawn again while some
    // other has not been drawn yet.
    const int choices = count - 1;
    std::array<int, kQuestionsPerUser> drawn{};
    for (int q = 0; q < kQuestionsPerUser; ++q) {
        const auto before = drawn.begin() + q;
        int number = 0;
        do
            number = 1 + m_services.random.below(choices);
        while (q < choices && std::find(drawn.begin(), before, number) != before);
        drawn[static_cast<std::size_t>(q)] = number;
        m_state.XMLDocument1.setQuestionNumber(slot, q, runtime::intToStr(number));
    }
}

void Shell::warnAdded(const std::string& name, int slot)
{
    warn(warningText(Warning::UserAdded, name, slot));
}

void Shell::Button_qClick()
{
    inJournalStep(steps::kSaveAnswers, [this] { saveAnswers(); });
}

void Shell::saveAnswers()
{
    // The slot is the tab selected now, which may differ from the one that was registered.
    const int s = m_ui.tabIndex();
    if (s < 0 || s >= kUserSlots) {
        m_services.messages.showMessage(kChooseSlot);
        return;
    }
    Journal& journal = m_state.XMLDocument1;

    // An empty answer would make the empty answer the right one: the question would ask nothing.
    for (const Field field : kAnswerFields) {
        std::string answer = m_ui.text(field);
        const runtime::WipeOnExit wipeAnswer(answer);
        if (answer.empty()) {
            m_services.messages.showMessage("Введите ответы на все три контрольных вопроса.");
            m_ui.focus(field);
            return;
        }
        if (!runtime::isOneLine(answer)) {
            m_services.messages.showMessage("Ответ на контрольный вопрос " +
                                            std::string(runtime::kNoLineBreaks));
            m_ui.focus(field);
            return;
        }
    }
    for (int q = 0; q < kQuestionsPerUser; ++q) {
        std::string answer = m_ui.text(kAnswerFields[q]);
        const runtime::WipeOnExit wipeAnswer(answer);
        journal.setAnswer(s, q, answer);
    }
    putAwayQuestions();
    saveJournal();
    // Said where the administrator looks, with nothing to click: who is stored where, and until
    // when the password holds.
    m_ui.setText(Field::Label_status,
                 "Пользователь «" + journal.login(s) + "» внесён на вкладку " + slotName(s) + ". " +
                     passwordEndText(runtime::strToDateTime(journal.passwordExpiry(s))) + ".");
}

} // namespace varnel
