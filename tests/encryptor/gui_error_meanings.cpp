// SPDX-License-Identifier: GPL-3.0-or-later
// The real error box shows the Russian meaning below the run time's text, and the toolkit's own
// texts come in Russian.
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "TessikQtEnvironment.h"
#include "runtime/qt/QtMessages.h"
#include "runtime/qt/Translations.h"

namespace {

// Shows `text` in a real box and gives back what the box said.
QString shownBy(void (runtime::QtMessages::*show)(const std::string&), const std::string& text)
{
    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->accept();
    });
    runtime::QtMessages messages;
    (messages.*show)(text);
    return shown;
}

TEST(ErrorBoxOnScreen, CarriesTheMeaningBetweenTheTextAndTheFile)
{
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"File not found.\nФайл: Sh/key — чтение ключа администратора.",
         "File not found.\nФайл или папка не найдены.\nФайл: Sh/key — чтение ключа "
         "администратора."},
        {"'…' is not a valid integer value.\nКлюч — целое число.",
         "'…' is not a valid integer value.\nТекст не является целым числом.\nКлюч — целое "
         "число."},
        {"Нельзя записать результат в исходный файл.",
         "Нельзя записать результат в исходный файл."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shownBy(&runtime::QtMessages::showError, c.text).toStdString(), c.shown);
    }
    // A message box is no error box: its text stays as it is.
    EXPECT_EQ(shownBy(&runtime::QtMessages::showMessage, "File not found.").toStdString(),
              "File not found.");
}

TEST(ToolkitTexts, AreRussianOnceTheTranslationIsInstalled)
{
    ASSERT_TRUE(runtime::installToolkitTranslation(*qApp)) << "qtbase_ru.qm is missing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

} // namespace
