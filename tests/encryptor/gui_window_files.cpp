// SPDX-License-Identifier: GPL-3.0-or-later
// The encryptor window's files through its real dialogs: a file given at start or dropped is
// taken without the open dialog, the save dialog suggests the output's name, the decode's open
// dialog shows every file, and the window says where the output went.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "TessikQtEnvironment.h"
#include "encryptor/Encryptor.h"
#include "encryptor/WindowTexts.h"
#include "encryptor/window/QtEncryptorUi.h"
#include "encryptor/window/TForm1.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// What a file dialog showed when it opened.
struct Shown {
    int dialogs = 0;
    QString directory;
    QString fileName;
    QStringList filters;
    QString selectedFilter;
};

class WindowFiles : public testing::Test {
protected:
    WindowFiles()
    {
        ui.setWindow(&form);
        form.setFileChoice(&ui.fileChoice());
        form.show();
    }

    // The next file dialog, once it runs, is recorded and then answered: with `file` (a name in
    // its folder), or cancelled when `file` is empty.
    void answerNextDialog(const QString& file)
    {
        QTimer::singleShot(0, &form, [this, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ++shown.dialogs;
            shown.directory = dialog->directory().absolutePath();
            const QStringList selected = dialog->selectedFiles();
            shown.fileName =
                selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
            shown.filters = dialog->nameFilters();
            shown.selectedFilter = dialog->selectedNameFilter();
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
    }

    QString status() const { return form.Label_status->text(); }
    static QString folderOf(const fs::path& file)
    {
        return QString::fromStdString(file.parent_path().string());
    }

    testing_support::TempDir dir;
    tessik::QtEncryptorUi ui;
    testing_support::FakeEncryptorServices fakes;
    tessik::Encryptor program{ui, fakes.services(ui.messages())};
    // A key of the person's own: the delivered one would ask first.
    tessik::TForm1 form{program, ui.messages(), 0x1234567890ABCDEF};
    Shown shown;
};

const QStringList kFilters{QStringLiteral("Text(*.txt)"), QStringLiteral("Все файлы (*)")};

TEST_F(WindowFiles, AGivenTextIsEncodedAndItsSealedFileDecodedWithoutTheOpenDialog)
{
    const std::string text = "Привет, мир!\r\nВторая строка\r\n";
    writeFile(dir / "notes.txt", text);

    form.chooseFile(dir / "notes.txt");
    EXPECT_EQ(status().toStdString(),
              tessik::chosenText(tessik::Command::Encode, dir / "notes.txt"));
    EXPECT_EQ(form.focusWidget(), form.Button1);

    answerNextDialog(QStringLiteral("notes.txt.enc"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(shown.dialogs, 1) << "the save dialog alone";
    EXPECT_EQ(shown.directory, folderOf(dir / "notes.txt"));
    EXPECT_EQ(shown.fileName, QStringLiteral("notes.txt.enc"));
    EXPECT_EQ(shown.filters, kFilters);
    EXPECT_EQ(shown.selectedFilter, QStringLiteral("Все файлы (*)"));
    EXPECT_EQ(program.lastOutput(), dir / "notes.txt.enc");
    EXPECT_EQ(status().toStdString(),
              tessik::doneText(tessik::Command::Encode, dir / "notes.txt.enc"));

    // The sealed file beside its signature is for decoding; its text is there already, so the
    // suggestion is a free name beside it.
    form.chooseFile(dir / "notes.txt.enc");
    EXPECT_EQ(status().toStdString(),
              tessik::chosenText(tessik::Command::Decode, dir / "notes.txt.enc"));
    EXPECT_EQ(form.focusWidget(), form.Button2);
    shown = {};
    answerNextDialog(QStringLiteral("notes (1).txt"));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(shown.dialogs, 1);
    EXPECT_EQ(shown.fileName, QStringLiteral("notes (1).txt"));
    EXPECT_EQ(shown.selectedFilter, QStringLiteral("Text(*.txt)"));
    EXPECT_EQ(readFile(dir / "notes (1).txt"), text);
    EXPECT_EQ(status().toStdString(),
              tessik::doneText(tessik::Command::Decode, dir / "notes (1).txt",
                               tessik::Encryptor::SignatureUse{dir / "notes.txt.enc.sig", true}));
}

TEST_F(WindowFiles, TheOtherCommandAndACancelStillAskAndSayNothingIsDone)
{
    writeFile(dir / "notes.txt", "text\n");
    form.chooseFile(dir / "notes.txt");

    // Chosen for encoding: the decode asks for its file, and the open dialog shows every file.
    answerNextDialog(QString());
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(shown.dialogs, 1);
    EXPECT_EQ(shown.filters, kFilters);
    EXPECT_EQ(shown.selectedFilter, QStringLiteral("Все файлы (*)"));
    EXPECT_EQ(program.lastOutput(), std::nullopt);
    EXPECT_EQ(status().toStdString(),
              tessik::chosenText(tessik::Command::Encode, dir / "notes.txt"))
        << "the file is still chosen for its own command";

    // The encode takes it; the save dialog cancelled writes nothing and says nothing is done.
    shown = {};
    answerNextDialog(QString());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(shown.dialogs, 1) << "the save dialog alone";
    EXPECT_EQ(program.lastOutput(), std::nullopt);
    EXPECT_TRUE(status().isEmpty());
    EXPECT_FALSE(fs::exists(dir / "notes.txt.enc"));

    // Taken once: the next encode asks for its file in the open dialog, text files first.
    shown = {};
    answerNextDialog(QString());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(shown.dialogs, 1);
    EXPECT_EQ(shown.selectedFilter, QStringLiteral("Text(*.txt)"));
}

TEST_F(WindowFiles, ADroppedFileIsTakenAsAGivenOne)
{
    writeFile(dir / "dropped.txt", "text\n");
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool taken;
    } cases[] = {
        {"one local file",
         {QUrl::fromLocalFile(QString::fromStdString((dir / "dropped.txt").string()))},
         true},
        {"two files",
         {QUrl::fromLocalFile(QStringLiteral("/a.txt")), QUrl::fromLocalFile(QStringLiteral("/b"))},
         false},
        {"a web address", {QUrl(QStringLiteral("https://example.org/a.txt"))}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.Label_status->clear();
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        if (!c.taken)
            continue;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        EXPECT_EQ(status().toStdString(),
                  tessik::chosenText(tessik::Command::Encode, dir / "dropped.txt"));
        EXPECT_EQ(ui.fileChoice().preselected(), dir / "dropped.txt");
    }
}

} // namespace
