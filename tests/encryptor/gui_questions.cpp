// SPDX-License-Identifier: GPL-3.0-or-later
// The window's questions (a text that would not come back whole, a decode that does not match its
// signature): a box with Yes and No over the window, No its default, so that Enter or Escape
// writes nothing.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include "encryptor/window/QtEncryptorUi.h"
#include "gui_window_rig.h"

namespace {

// Answers the box that ask() opens, once it is up, with `press`.
bool askAndAnswer(const std::function<void(QMessageBox&)>& press, QString* shownText = nullptr)
{
    QWidget window;
    window.show();
    tessik::QtEncryptorUi ui(&window);
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        seen = true;
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
        if (shownText != nullptr)
            *shownText = box->text();
        press(*box);
    });
    const bool answer = ui.ask("Файл a.txt не вернётся после раскодирования байт в байт.");
    EXPECT_TRUE(seen) << "no box was shown";
    return answer;
}

TEST(WindowQuestions, NoIsTheDefaultAndYesGoesOn)
{
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> press;
        bool answer;
    } cases[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, false},
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        EXPECT_EQ(askAndAnswer(c.press, &text), c.answer);
        EXPECT_EQ(text, QStringLiteral("Файл a.txt не вернётся после раскодирования байт в байт."));
    }
}

} // namespace
