// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "QtTestApp.h"
#include "ShellConstants.h"
#include "ShellFolder.h"
#include "TempDir.h"
#include "shell/Provisioning.h"
#include "shell/window/MaskEdit.h"
#include "shell/window/TForm1.h"
#include "shell/window/TabControl.h"

namespace testing_support {

// Answers the next modal box when it comes up, from inside its own event loop: records its text
// and presses the button with the given caption (or Escape when the caption is empty).
class BoxAnswerer {
public:
    // `first` runs inside the box's loop before the answer.
    explicit BoxAnswerer(QString button, std::function<void()> first = {})
        : m_button(std::move(button)), m_first(std::move(first))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { tryAnswer(); });
        m_poll.start();
    }
    int boxes = 0;
    QString text;

private:
    void tryAnswer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++boxes;
        text = box->text();
        m_poll.stop();
        if (m_first)
            m_first();
        if (m_button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == m_button)
                b->click();
    }
    QString m_button;
    std::function<void()> m_first;
    QTimer m_poll;
};

// One QApplication for the whole test program, on the offscreen platform, made before the first
// test and destroyed after the last, while the toolkit can still tear down in order.
inline testing::Environment* const shellQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtTestEnvironment("varnel"));

// The shell window on a working folder (ShellFolderRig), with fakes for the clock, the random
// draws and the message boxes. The folder is provisioned as every test folder unless told
// otherwise, and the window's creation runs its start-up on it.
class WindowRig : public ShellFolderRig {
public:
    // With `create` false the window is made later by create(), once the test has changed the
    // folder.
    explicit WindowRig(bool provisioned = true, bool create = true)
        : ShellFolderRig(kProvisionedAt, provisioned)
    {
        if (create)
            this->create();
    }

    void create() { form = std::make_unique<varnel::TForm1>(folderServices(), messages); }

    // Registers "ivanov" / "secret1" in slot 0 of the open window's journal, for eight days (or
    // `passwordDays`), with control questions 1 to 3 answered "Сидорова", "Шарик", "Самара" and
    // the rights `rights` (A to E), and saves the journal, as the administration page leaves it.
    void registerIvanov(const std::array<std::string, 5>& rights = {"1", "1", "1", "1", "1"},
                        double passwordDays = 8)
    {
        varnel::Journal& journal = form->shell().state().XMLDocument1;
        fillUserSlot(journal, 0,
                     {.login = "ivanov",
                      .password = "secret1",
                      .registered = runtime::dateTimeToStr(clock.value),
                      .passwordExpiry = runtime::dateTimeToStr(clock.value + passwordDays),
                      .answers = {"Сидорова", "Шарик", "Самара"},
                      .rights = rights});
        journal.save(dir / varnel::files::Journal);
    }

    // Shows the window and waits until it has the keyboard.
    bool show()
    {
        form->show();
        return QTest::qWaitForWindowActive(form.get());
    }

    // Lets the events queued by the last input run (the masked field's error box waits for them).
    static void settle() { QCoreApplication::processEvents(); }

    // Types into a control, replacing nothing: the keys go where the focus is once it is given.
    static void typeInto(QWidget* control, const QString& keys)
    {
        control->setFocus(Qt::OtherFocusReason);
        // One key event per character; QTest::keyClicks knows only ASCII.
        for (const QChar c : keys)
            QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Types `login` over the login field's text and `password` into the password field, and
    // presses "Вход".
    void logIn(const QString& login, const QString& password)
    {
        form->Edit_login->clear();
        typeInto(form->Edit_login, login);
        typeInto(form->MaskEdit_password, password);
        QTest::mouseClick(form->Button_ok, Qt::LeftButton);
    }

    std::unique_ptr<varnel::TForm1> form;
};

} // namespace testing_support
