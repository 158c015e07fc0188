// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

class QKeyEvent;
class QPaintEvent;
class QPushButton;

namespace varnel {

// A tab control whose tabs are drawn as flat buttons along its top, sharing one set of controls
// below them, and which may have no tab selected (index -1). The controls of the tab control are
// its own children, placed relative to the control itself; the tabs take the top kTabsHeight
// pixels.
//
// changed() is sent only when the person picks another tab (a click, or the arrow keys or Space
// while the control has the focus); never when the program sets the index, nor on a click of the
// tab that is already selected.
//
// For screen readers the control is a page tab list and its buttons are page tabs that tell which
// one is selected, as the tabs of any tab widget do.
class TabControl final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTabsTop = 2;
    static constexpr int kTabsHeight = 20;

    explicit TabControl(const QStringList& tabs, QWidget* parent = nullptr);

    int count() const noexcept { return static_cast<int>(m_tabs.size()); }
    int tabIndex() const noexcept { return m_index; }
    // Selects tab `index`; -1 or any index out of range selects none. Sends no changed().
    void setTabIndex(int index);
    QPushButton* tabButton(int index) const { return m_tabs.at(static_cast<std::size_t>(index)); }
    // True when `object` is one of the tab buttons (not one of the controls on the page).
    bool isTab(const QObject* object) const;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pick(int index);
    void showSelection();

    std::vector<QPushButton*> m_tabs;
    int m_index = 0;
};

} // namespace varnel
