// SPDX-License-Identifier: GPL-3.0-or-later
// The window's questions (a text that would not come back whole, a decode that does not match its
// signature): a box with Yes and No over the window, No its default, so that Enter or Escape
// writes nothing. The first encode of a run under the delivered key asks whether to encode under
// it, and its default opens the key dialog.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TessikQtEnvironment.h"
#include "encryptor/Encryptor.h"
#include "encryptor/WindowTexts.h"
#include "encryptor/window/QtEncryptorUi.h"
#include "encryptor/window/TForm1.h"
#include "encryptor/window/TForm2.h"
#include "runtime/qt/Text.h"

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

// The program as main() puts it together: the real boxes and file dialogs, the key dialog behind
// "Изменить ключ" and behind the question's "Задать ключ…".
class PublicKeyQuestion : public testing::Test {
protected:
    PublicKeyQuestion()
    {
        ui.setWindow(&form);
        form.setFileChoice(&ui.fileChoice());
        form.show();
        testing_support::writeFile(dir / "text.txt", "a text\n");
        // Every modal window that comes up is seen and answered by the script.
        QObject::connect(&poll, &QTimer::timeout, &form, [this] { answerModal(); });
        poll.start(5);
    }

    // The box of the question: its text and buttons are recorded, and `boxAnswer` presses one.
    // A save dialog is answered with "sealed.enc" in the text's folder.
    void answerModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++boxes;
            boxText = box->text();
            captions.clear();
            for (QAbstractButton* b : box->buttons())
                captions.push_back(b->text());
            defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
            boxAnswer(*box);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            ++fileDialogs;
            dialog->selectFile(QStringLiteral("sealed.enc"));
            static_cast<QDialog*>(dialog)->accept();
        }
    }

    static std::function<void(QMessageBox&)> pressButton(const char* caption)
    {
        return [caption](QMessageBox& box) {
            for (QAbstractButton* b : box.buttons())
                if (b->text() == QString::fromUtf8(caption))
                    b->click();
        };
    }

    void encode()
    {
        form.chooseFile(dir / "text.txt");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    }

    testing_support::TempDir dir;
    tessik::QtEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor program{ui, fakes.services(ui.messages())};
    tessik::TForm1 form{program, ui.messages(), tessik::kDeliveredDefaultKey};
    tessik::TForm2 keyDialog{program, ui.messages()};
    QTimer poll;
    std::function<void(QMessageBox&)> boxAnswer;
    int boxes = 0;
    int fileDialogs = 0;
    QString boxText;
    std::vector<QString> captions;
    QString defaultCaption;
};

TEST_F(PublicKeyQuestion, TheDefaultAnswerOpensTheKeyDialogAndEncodesNothing)
{
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> press;
    } cases[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"Задать ключ…", pressButton(tessik::kSetKeyAnswer)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyDialog.hide();
        boxes = 0;
        boxAnswer = c.press;
        encode();
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(boxText, QString::fromUtf8(tessik::kPublicKeyQuestion));
        EXPECT_EQ(captions, (std::vector<QString>{QString::fromUtf8(tessik::kSetKeyAnswer),
                                                  QString::fromUtf8(tessik::kEncodeAnswer)}));
        EXPECT_EQ(defaultCaption, QString::fromUtf8(tessik::kSetKeyAnswer));
        EXPECT_TRUE(keyDialog.isVisible()) << "the key dialog opens";
        EXPECT_EQ(keyDialog.Edit1->text().toStdString(), program.keyText());
        EXPECT_EQ(fileDialogs, 0);
        EXPECT_FALSE(program.lastOutput().has_value());
        EXPECT_FALSE(std::filesystem::exists(dir / "sealed.enc"));
    }
}

TEST_F(PublicKeyQuestion, EncodeGoesOnAndIsNotAskedAgainInTheRun)
{
    boxAnswer = pressButton(tessik::kEncodeAnswer);
    encode();
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(keyDialog.isVisible());
    EXPECT_EQ(fileDialogs, 1) << "the save dialog";
    EXPECT_EQ(program.lastOutput(), dir / "sealed.enc");

    // The second encode of the run asks nothing.
    std::filesystem::remove(dir / "sealed.enc");
    encode();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(fileDialogs, 2);
    EXPECT_EQ(program.lastOutput(), dir / "sealed.enc");
}

TEST_F(PublicKeyQuestion, AnotherKeyIsNeverAskedAbout)
{
    program.CurrentKey = 0x1234567890ABCDEF;
    encode();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(program.lastOutput(), dir / "sealed.enc");
}

} // namespace
