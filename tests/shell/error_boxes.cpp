// SPDX-License-Identifier: GPL-3.0-or-later
// The error boxes of the shell: the run time's text on the first line, and below it the file
// (relative to the working folder) and the step that failed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AuthRig.h"
#include "RefusedRename.h"
#include "ShellRig.h"
#include "runtime/Messages.h"

namespace {

namespace fs = std::filesystem;
namespace files = varnel::files;
using testing_support::editSealedJournal;
using testing_support::kAdminPassword;
using testing_support::readFile;
using testing_support::ShellRig;
using testing_support::writeFile;

// Blocks every later replacement of `target` in this case, as a folder that may not be written
// would.
void blockReplacement(const fs::path& target)
{
    // The refusal is held outside the rigs, so a test that uses this must call
    // refused_rename::allowAll() before it goes on to its next case.
    refused_rename::refuse(target);
}

// A whole day past the key's life counted from provisioning, so the case does not hang on how the
// boundary itself is treated. With this reading start() goes on to write a new key.
constexpr runtime::DateTime kKeyExpired =
    testing_support::kProvisionedAt + varnel::kKeyLifeDays + 1;

// Each case damages a freshly provisioned folder, runs one step under the guard and compares the
// single box that results. The first line and the rest are compared apart, because one case knows
// only the beginning of its first line.
TEST(ShellErrorBoxes, NameTheFileAndTheStepOfStartUpAndShutdown)
{
    // `prepare` must leave no box behind and `run` must produce exactly one. A case about shutdown
    // therefore starts the shell in `prepare` and closes it in `run`.
    struct Case {
        const char* name;
        runtime::DateTime now;
        std::function<void(ShellRig&)> prepare;
        std::function<void(ShellRig&)> run;
        std::string box;
        // The first line is the parser's own account, which begins with the box's first line.
        bool firstLineIsPrefix = false;
    };
    const auto start = [](ShellRig& rig) { rig.start(); };
    // The returned lambda keeps its own copy of the path. The parameter is a reference, possibly
    // to a temporary, and would be dead by the time the loop calls the lambda.
    const auto remove = [](const fs::path& file) {
        return [file](ShellRig& rig) { fs::remove(rig.at(file)); };
    };
    // All cases but the last two fail in start(). Those two fail in close(), and their boxes go on
    // to say that the shell is still running, with its service files unsealed and the folders
    // hidden.
    const Case cases[] = {
        {"no key file", testing_support::kProvisionedAt, remove(files::Key), start,
         "File not found.\nФайл: Sh/key — чтение ключа администратора."},
        {"no sealed journal", testing_support::kProvisionedAt, remove(files::JournalSealed), start,
         "File not found.\nФайл: Sh/JournalsZ — расшифровка журнала регистрации."},
        {"no sealed question file", testing_support::kProvisionedAt, remove(files::QuestSealed),
         start, "File not found.\nФайл: Sh/QuestZ — расшифровка файла вопросов."},
        {"no sealed warnings log", testing_support::kProvisionedAt, remove(files::WarnSealed),
         start, "File not found.\nФайл: Sh/WarnZ — расшифровка журнала предупреждений."},
        // A missing signature is one that does not match, and no error; an unreadable one is.
        {"journal signature that cannot be read", testing_support::kProvisionedAt,
         [](ShellRig& rig) {
             // A folder takes the signature's name: the path exists but cannot be read as a file.
             // Removal alone would give a signature that does not match, which is a different
             // outcome and raises no error.
             fs::remove(rig.at(files::JournalSignature));
             fs::create_directory(rig.at(files::JournalSignature));
         },
         start, "File access denied.\nФайл: Sh/JournalsS — проверка подписи журнала регистрации."},
        {"journal that does not load", testing_support::kProvisionedAt,
         [](ShellRig& rig) { editSealedJournal(rig.dir.path(), "<Journals>", "<Journals"); }, start,
         "The journal \nФайл: Sh/Journals.xml — загрузка журнала регистрации.", true},
        {"key expiry missing", testing_support::kProvisionedAt,
         [](ShellRig& rig) { editSealedJournal(rig.dir.path(), "date_k=", "date_x="); }, start,
         "Could not convert variant of type (Null) into type (String).\n"
         "Файл: Sh/Journals.xml — чтение срока действия ключа администратора."},
        {"new key cannot be written", kKeyExpired,
         [](ShellRig& rig) { blockReplacement(rig.at(files::Key)); }, start,
         "File access denied.\nФайл: Sh/key — запись нового ключа администратора."},
        {"sealed journal cannot be written", testing_support::kProvisionedAt,
         [](ShellRig& rig) {
             // The shell has to be up before the block is set, so that only the sealing at
             // shutdown meets it.
             rig.start();
             // The refused target is the sealed journal, yet the expected box names
             // Sh/Journals.xml: for a sealing step the shell reports the plain file it was
             // sealing.
             blockReplacement(rig.at(files::JournalSealed));
         },
         [](ShellRig& rig) { rig.close(); },
         "File access denied.\nФайл: Sh/Journals.xml — шифрование журнала регистрации.\nРабота "
         "оболочки не завершена: она продолжает работать, служебные файлы не запечатаны, папки "
         "скрыты, как были."},
        {"sealed question file cannot be written", testing_support::kProvisionedAt,
         [](ShellRig& rig) {
             rig.start();
             // As with the journal, the block is on the sealed file while the box names the plain
             // Sh/Quest.txt.
             blockReplacement(rig.at(files::QuestSealed));
         },
         [](ShellRig& rig) { rig.close(); },
         "File access denied.\nФайл: Sh/Quest.txt — шифрование файла вопросов.\nРабота оболочки не "
         "завершена: она продолжает работать, служебные файлы не запечатаны, папки "
         "скрыты, как были."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig(testing_support::kProvisionedAt);
        c.prepare(rig);
        // A box raised by the preparation would otherwise be taken for the one under test.
        ASSERT_TRUE(rig.messages.errorBoxes.empty()) << rig.messages.errorBoxes.front();
        // The clock moves only after the preparation. It makes a difference for the expired key
        // alone; the other cases set the reading the rig was built with.
        rig.clock.value = c.now;
        runtime::guarded(rig.messages, [&] { c.run(rig); });
        // Fatal, because front() below needs an element.
        ASSERT_EQ(rig.messages.errorBoxes.size(), 1u);
        const std::string& box = rig.messages.errorBoxes.front();
        // Were there no line break, find() would give npos and the whole box would count as the
        // first line.
        const std::string firstLine = box.substr(0, box.find('\n'));
        const std::string expectedFirst = c.box.substr(0, c.box.find('\n'));
        if (c.firstLineIsPrefix)
            EXPECT_TRUE(firstLine.starts_with(expectedFirst)) << box;
        else
            EXPECT_EQ(firstLine, expectedFirst);
        // Each tail starts at the end of its own first line, so both begin with the line break
        // however long the parser's text is. For the journal that does not load, the expected tail
        // is cut after the 12 characters of "The journal ", the actual one after the parser's full
        // message.
        EXPECT_EQ(box.substr(firstLine.size()), c.box.substr(expectedFirst.size()));
        // The first line stays the run time's text alone.
        EXPECT_EQ(rig.messages.errors.front(), box.substr(0, box.find('\n')));
        // The box is shown on the screen, so neither the key in use nor a newly drawn one may
        // appear in it, whichever step failed.
        EXPECT_EQ(box.find(testing_support::kKeyDigits), std::string::npos) << "never the key";
        EXPECT_EQ(box.find(testing_support::kDrawnKeyDigits), std::string::npos)
            << "never the new key";
        // The rig is still alive here, so its own clean-up also runs with replacements allowed
        // again.
        refused_rename::allowAll();
    }
}

// All three folders must give the same box, and start() must leave each as it found it.
TEST(ShellErrorBoxes, AFolderWithoutTheServiceFolderSaysHowToPrepareIt)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
    };
    // The last case has the right name but the wrong kind of entry: a check that Sh merely exists
    // would let it through.
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}},
        {"working folders but no Sh",
         [](const fs::path& dir) {
             for (const char* folder : varnel::kWorkingFolders)
                 fs::create_directories(dir / folder);
         }},
        {"a file named Sh", [](const fs::path& dir) { writeFile(dir / files::Sh, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig(testing_support::kProvisionedAt, /*provisioned=*/false);
        c.prepare(rig.dir.path());
        // Taken after the preparation, so the entries a case creates belong to the expected state.
        const auto before = testing_support::folderEntries(rig.dir.path());
        runtime::guarded(rig.messages, [&] { rig.start(); });
        const std::string folder = rig.dir.path().string();
        // The path stands bare in the command, which holds as long as the temporary folder's path
        // needs no quoting; the next test covers a path that does. Comparing the whole vector also
        // proves that there is just one box.
        EXPECT_EQ(
            rig.messages.errorBoxes,
            std::vector<std::string>{"File not found.\nПапка " + folder +
                                     " не подготовлена для работы оболочки: в ней нет "
                                     "служебной папки Sh. Подготовьте её командой: varnel-init " +
                                     folder});
        EXPECT_EQ(testing_support::folderEntries(rig.dir.path()), before) << "nothing touched";
    }
}

// The shell is built by hand here because the test has to choose the folder's name, while the rig
// makes its own folder.
TEST(ShellErrorBoxes, TheCommandToPrepareAFolderIsQuotedForTheShell)
{
    testing_support::TempDir parent;
    // The space forces quoting, and the single quotes inside the name are the characters that
    // plain single quoting cannot hold.
    const fs::path dir = parent / "мой стол 'x'";
    fs::create_directories(dir);
    testing_support::FakeShellUi ui;
    testing_support::ManualQuestionTimer timer;
    testing_support::ManualClock clock;
    testing_support::ScriptedRandom random;
    testing_support::RecordingMessages messages;
    varnel::Shell shell(ui, timer, testing_support::shellServices(clock, random, messages, dir));
    runtime::guarded(messages, [&] { shell.FormCreate(); });
    ASSERT_EQ(messages.errorBoxes.size(), 1u);
    // Inside single quotes a quote is written as '\'': close, an escaped quote, open again. So 'x'
    // becomes '\''x'\'' and one more quote closes the argument, which gives the three quotes at
    // the end.
    EXPECT_TRUE(messages.errorBoxes.front().ends_with("varnel-init '" + parent.path().string() +
                                                      "/мой стол '\\''x'\\'''"))
        << messages.errorBoxes.front();
}

TEST(ShellErrorBoxes, NameTheFileAndTheStepOfAHandler)
{
    using auth_test::AuthRig;
    struct Case {
        const char* name;
        std::function<void(AuthRig&)> act;
        std::string box;
    };
    const Case cases[] = {
        {"question file gone at a login",
         [](AuthRig& rig) {
             // Removed after start(), which shows that the file is read when a question is asked
             // and not kept from start-up.
             fs::remove(rig.dir / files::Quest);
             rig.random.push(1);
             rig.login("ivan", "secret1");
         },
         "File not found.\nФайл: Sh/Quest.txt — чтение контрольного вопроса."},
        {"question file gone at the periodic question",
         [](AuthRig& rig) {
             // One draw for the login's question and one for the periodic question.
             rig.random.push(0);
             rig.random.push(0);
             rig.login("ivan", "secret1");
             rig.answerRight();
             // The login's question has to be read and answered first, so the file goes only now.
             fs::remove(rig.dir / files::Quest);
             // Called directly, past the fake timer, so the guard that start() puts around the
             // timer's handler has to be supplied here.
             rig.guarded([&] { rig.shell->Timer1Timer(); });
         },
         "File not found.\nФайл: Sh/Quest.txt — чтение контрольного вопроса."},
        {"warnings log not open at a refused login",
         [](AuthRig& rig) {
             // A refused login writes a warning, and with the log closed that write is what fails.
             rig.shell->state().WarnLog.close();
             rig.login("ivan", "wrong password");
         },
         "I/O error 103.\nФайл: Sh/Warn.txt — запись в журнал предупреждений."},
        {"journal cannot be saved at the administrator's login",
         [](AuthRig& rig) {
             blockReplacement(rig.dir / files::Journal);
             rig.login("Admin", kAdminPassword);
         },
         "File access denied.\nФайл: Sh/Journals.xml — сохранение журнала регистрации."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthRig rig;
        auth_test::User user;
        user.login = "ivan";
        user.password = "secret1";
        rig.setUser(0, user);
        // setUser() and setAdmin() only rewrite the journal file, so both must come before start()
        // loads it.
        rig.setAdmin(kAdminPassword, "0");
        rig.start();
        c.act(rig);
        EXPECT_EQ(rig.messages.errorBoxes, std::vector<std::string>{c.box});
        for (const std::string& box : rig.messages.errorBoxes)
            for (const char* secret : {"secret1", kAdminPassword, "wrong password"})
                EXPECT_EQ(box.find(secret), std::string::npos) << "never a password";
        refused_rename::allowAll();
    }
}

TEST(ShellErrorBoxes, AHandlerNamesTheJournalAndItsOwnStep)
{
    // Each handler fails on the journal where no step inside it names the error: the shell adds
    // the handler's own step, as the window shows it.
    using auth_test::AuthRig;
    struct Case {
        const char* name;
        // An edit of the journal file before the start, of the same length: the last slot's
        // element is taken out as a comment.
        std::string from;
        std::string to;
        std::function<void(AuthRig&)> act;
        std::string box;
    };
    // Wraps an action for the administrator: log in, make sure that raised no box, select the tab,
    // then act. The tab and the action are captured by value because the wrapper runs long after
    // this call has returned.
    const auto asAdmin = [](int tab, std::function<void(AuthRig&)> then) {
        return [tab, then](AuthRig& rig) {
            rig.login("Admin", "adminpass");
            ASSERT_TRUE(rig.messages.errorBoxes.empty()) << rig.messages.errorBoxes.front();
            rig.ui.setTabIndex(tab);
            then(rig);
        };
    };
    const auto answeredOnce = [](AuthRig& rig) {
        rig.random.push(0);
        rig.random.push(0);
        rig.login("ivan", "secret1");
        rig.answerRight();
    };
    // A missing attribute reads as Null, and the error arises when that Null is turned into a
    // string.
    const std::string nullText = "Could not convert variant of type (Null) into type (String).";
    const std::string where = "\nФайл: Sh/Journals.xml — ";
    const Case cases[] = {
        {"a slot without a login, at a login", "login=\"ivan\"", "logon=\"ivan\"",
         [](AuthRig& rig) { rig.login("ivan", "secret1"); }, nullText + where + "вход в систему."},
        {"a right missing, at a right answer", " A=\"1\"", " X=\"1\"", answeredOnce,
         nullText + where + "проверка ответа на аутентификационный вопрос."},
        {"a question number that is no number, at the periodic question", "Ask=\"1\"", "Ask=\"x\"",
         [&](AuthRig& rig) {
             answeredOnce(rig);
             ASSERT_TRUE(rig.messages.errorBoxes.empty()) << rig.messages.errorBoxes.front();
             rig.random.push(1);
             // Goes through the fake timer, whose handler start() has already put under the guard,
             // so no guard is needed here.
             rig.timer.advance(varnel::QuestionTimer::kPausePhase);
         },
         "'x' is not a valid integer value." + where + "периодический аутентификационный вопрос."},
        {"a registration date missing, at a view of the slot", " date=\"", " datx=\"",
         asAdmin(0, [](AuthRig& rig) { rig.guarded([&] { rig.shell->TabControl1Change(); }); }),
         nullText + where + "просмотр данных пользователя."},
        {"the last slot's rights missing, at a registration",
         "<Right A=\"0\" B=\"0\" C=\"0\" D=\"0\" E=\"0\" />\r\n\t</Rights>",
         "<!--ht A=\"0\" B=\"0\" C=\"0\" D=\"0\" E=\"0\"-->\r\n\t</Rights>",
         asAdmin(3,
                 [](AuthRig& rig) {
                     rig.ui.setText(varnel::Field::Edit_name, "petr");
                     rig.ui.setText(varnel::Field::MaskEdit_pas, "secret2");
                     rig.guarded([&] { rig.shell->Button_changeClick(); });
                 }),
         "List index out of bounds (3)." + where + "регистрация пользователя."},
        {"the last slot's last question missing, at the answers' saving",
         "<Question Ask=\"1\" Ans=\"\" />\r\n\t\t</User>\r\n\t\t<Admin",
         "<!--stion Ask=\"1\" Ans=\"\"-->\r\n\t\t</User>\r\n\t\t<Admin",
         asAdmin(3,
                 [](AuthRig& rig) {
                     for (const varnel::Field field :
                          {varnel::Field::Edit_q1, varnel::Field::Edit_q2, varnel::Field::Edit_q3})
                         rig.ui.setText(field, "ответ");
                     rig.guarded([&] { rig.shell->Button_qClick(); });
                 }),
         "List index out of bounds (2)." + where + "сохранение ответов на контрольные вопросы."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthRig rig;
        auth_test::User user;
        user.login = "ivan";
        user.password = "secret1";
        rig.setUser(0, user);
        rig.setAdmin("adminpass", "0");
        // The edit must follow setUser() and setAdmin(), since each writes the whole file anew and
        // would undo it, and must precede start(), which loads it. Only the first match changes:
        // A="1" is found in ivan's row, as he keeps the default rights and the empty slots hold
        // "0".
        rig.editJournalFile(c.from, c.to);
        rig.start();
        // The damaged journal must still load without complaint, so that the error first shows in
        // the handler.
        ASSERT_TRUE(rig.messages.errorBoxes.empty()) << rig.messages.errorBoxes.front();
        c.act(rig);
        EXPECT_EQ(rig.messages.errorBoxes, std::vector<std::string>{c.box});
        // The first line stays the run time's text alone.
        EXPECT_EQ(rig.messages.errors, std::vector<std::string>{c.box.substr(0, c.box.find('\n'))});
    }
}

} // namespace
