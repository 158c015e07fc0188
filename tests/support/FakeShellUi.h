// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/ShellUi.h"

namespace testing_support {

// The shell window's state as plain values, in the state the real window starts in.
class FakeShellUi final : public varnel::ShellUi {
public:
    FakeShellUi()
    {
        visible[varnel::Pane::Login] = true;
        enabled[varnel::Pane::Login] = true;
        for (auto p : {varnel::Pane::Auth, varnel::Pane::Admin, varnel::Pane::Questions,
                       varnel::Pane::LogButton, varnel::Pane::Work}) {
            visible[p] = false;
            enabled[p] = false;
        }
        texts[varnel::Field::Edit_login] = "Логин";
        texts[varnel::Field::Label_auQ] = "Label_auQ";
        texts[varnel::Field::Label_q1] = "Label_q1";
        texts[varnel::Field::Label_q2] = "Label_q2";
        texts[varnel::Field::Label_q3] = "Label_q3";
    }

    void setPaneVisible(varnel::Pane pane, bool v) override { visible[pane] = v; }
    void setPaneEnabled(varnel::Pane pane, bool e) override { enabled[pane] = e; }
    bool paneVisible(varnel::Pane pane) const override { return visible.at(pane); }
    bool paneEnabled(varnel::Pane pane) const override { return enabled.at(pane); }
    // Shown and enabled.
    bool shown(varnel::Pane pane) const { return visible.at(pane) && enabled.at(pane); }

    std::string text(varnel::Field field) const override
    {
        auto it = texts.find(field);
        return it == texts.end() ? std::string() : it->second;
    }
    void setText(varnel::Field field, const std::string& t) override { texts[field] = t; }

    bool rightChecked(int letter) const override { return rights.at(letter); }
    void setRightChecked(int letter, bool c) override { rights.at(letter) = c; }

    int tabIndex() const override { return tab; }
    void setTabIndex(int index) override { tab = index; }
    void setSlotEnabled(bool e) override { slotFieldsEnabled = e; }
    bool slotEnabled() const override { return slotFieldsEnabled; }

    void closeWindow() override
    {
        ++closeRequests;
        if (onClose)
            onClose();
    }

    void requestAttention() override { ++attentionRequests; }
    void focus(varnel::Field field) override { focused = field; }
    // Answers the question with the next scripted reply, or stays (the default button) when the
    // script has run out.
    bool confirmLeavingUnanswered() override
    {
        ++leavingQuestions;
        if (leaveReplies.empty())
            return false;
        const bool leave = leaveReplies.front();
        leaveReplies.pop_front();
        return leave;
    }

    // Asked about values typed for a slot and not applied: records the question, and drops them
    // with the next scripted reply, or stays (the default button) when the script has run out.
    bool confirmDroppingEdits(const std::string& question, const std::string& dropButton) override
    {
        dropQuestions.push_back(question + " [" + dropButton + "]");
        if (dropReplies.empty())
            return false;
        const bool drop = dropReplies.front();
        dropReplies.pop_front();
        return drop;
    }

    void showWarningsLog(const std::vector<std::string>& lines) override
    {
        ++logViews;
        logLines = lines;
    }

    std::map<varnel::Pane, bool> visible, enabled;
    std::map<varnel::Field, std::string> texts;
    std::array<bool, 5> rights{};
    int tab = 0;
    int closeRequests = 0;
    std::function<void()> onClose;
    int attentionRequests = 0;
    std::optional<varnel::Field> focused;
    // How often the administrator was asked about unanswered control questions, and the replies
    // to give (true: leave them unanswered).
    int leavingQuestions = 0;
    std::deque<bool> leaveReplies;
    bool slotFieldsEnabled = true;
    std::vector<std::string> dropQuestions;
    std::deque<bool> dropReplies;
    // How often the warnings log was shown, and the lines it showed last.
    int logViews = 0;
    std::vector<std::string> logLines;
};

} // namespace testing_support
