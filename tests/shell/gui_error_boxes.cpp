// SPDX-License-Identifier: GPL-3.0-or-later
// The shell window's error boxes: a handler's failure names the journal and what the person was
// doing, unless a step inside it named its own file.

#include <functional>
#include <string>
#include <vector>

#include "RefusedRename.h"
#include "ShellRig.h"
#include "ShellWindowRig.h"

namespace {

namespace fs = std::filesystem;
namespace files = varnel::files;
using testing_support::editSealedJournal;
using testing_support::readFile;
using testing_support::WindowRig;
using testing_support::writeFile;

TEST(ShellWindowErrorBoxes, AHandlerNamesTheJournalAndWhatWasBeingDone)
{
    struct Case {
        const char* name;
        // Before the window is made, and then on the open window.
        std::function<void(WindowRig&)> prepare;
        std::function<void(WindowRig&)> act;
        std::string box;
    };
    const auto logIn = [](const char* login, const char* password) {
        return [=](WindowRig& rig) {
            rig.form->setText(varnel::Field::Edit_login, login);
            rig.form->setText(varnel::Field::MaskEdit_password, password);
            rig.form->Button_ok->click();
        };
    };
    const Case cases[] = {
        {"a slot without a login",
         [](WindowRig& rig) { editSealedJournal(rig.dir.path(), "login=\"\"", "logon=\"\""); },
         logIn("ivan", "secret1"),
         "Could not convert variant of type (Null) into type (String).\n"
         "Файл: Sh/Journals.xml — вход в систему."},
        {"the administrator's reminder date is no date",
         [](WindowRig& rig) { editSealedJournal(rig.dir.path(), "date_j=\"", "date_j=\"x"); },
         logIn("Admin", testing_support::kAdminPassword), ""},
        {"the journal cannot be saved at the administrator's login",
         [](WindowRig& rig) { rig.clock.value += 3; },
         [&](WindowRig& rig) {
             refused_rename::refuse(rig.dir / files::Journal);
             logIn("Admin", testing_support::kAdminPassword)(rig);
         },
         "File access denied.\nФайл: Sh/Journals.xml — сохранение журнала регистрации."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig(/*provisioned=*/true, /*create=*/false);
        c.prepare(rig);
        rig.create();
        ASSERT_TRUE(rig.messages.errorBoxes.empty()) << rig.messages.errorBoxes.front();
        c.act(rig);
        ASSERT_EQ(rig.messages.errorBoxes.size(), 1u);
        if (c.box.empty()) {
            const std::string& box = rig.messages.errorBoxes.front();
            EXPECT_TRUE(box.ends_with("\nФайл: Sh/Journals.xml — вход в систему.")) << box;
        } else {
            EXPECT_EQ(rig.messages.errorBoxes.front(), c.box);
        }
        EXPECT_EQ(rig.messages.errorBoxes.front().find(testing_support::kAdminPassword),
                  std::string::npos);
        refused_rename::allowAll();
    }
}

TEST(ShellWindowErrorBoxes, AStartInAnUnpreparedFolderSaysHowToPrepareIt)
{
    WindowRig rig(/*provisioned=*/false);
    const std::string folder = rig.dir.path().string();
    EXPECT_EQ(rig.messages.errorBoxes,
              std::vector<std::string>{"File not found.\nПапка " + folder +
                                       " не подготовлена для работы оболочки: в ней нет "
                                       "служебной папки Sh. Подготовьте её командой: varnel-init " +
                                       folder});
}

} // namespace
