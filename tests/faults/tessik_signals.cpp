// SPDX-License-Identifier: GPL-3.0-or-later
// tessik ended by a signal in the middle of an encode or a decode, in a child process: the work
// files go with it (a decode's holds the plain text), the person's older files of those names stay
// as they were, and the program dies of the signal it got. The cleanup is installed by the start
// of the program, the same for the window as for the command line.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeEncryptorUi.h"
#include "Fakes.h"
#include "TempDir.h"
#include "encryptor/Cli.h"
#include "encryptor/Encryptor.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

const std::string kOlder = "the person's older file\n";
const std::string kOlderSignature = "OLDSIGN!";

TEST(TessikSignals, WorkFilesGoAndOlderFilesStayOnEverySignal)
{
    testing_support::TempDir dir;
    fs::create_directories(dir / "out");
    // Big enough for the progress display, whose reports come between chunks.
    std::string text;
    while (text.size() < tessik::kProgressThreshold + 100'000)
        text += "Строка текста, который кодируется и раскодируется.\n";
    writeFile(dir / "text.txt", text);
    {
        testing_support::RecordingMessages messages;
        testing_support::FakeEncryptorUi ui;
        testing_support::FakeEncryptorServices fakes;
        tessik::Encryptor encryptor(ui, fakes.services(messages));
        ui.openDialog.choose(dir / "text.txt");
        ui.saveDialog.choose(dir / "sealed");
        ASSERT_EQ(encryptor.encode(), tessik::Encryptor::Outcome::Written);
    }

    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        for (const bool encoding : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (encoding ? ", encode" : ", decode"));
            writeFile(dir / "out" / "result.txt", kOlder);
            writeFile(dir / "out" / "signature.ini", kOlderSignature);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                char name[] = "tessik";
                char* argv[] = {name, nullptr};
                // The window's start: no command, the cleanup installed.
                if (tessik::runCommandLine(1, argv))
                    ::_exit(3);
                testing_support::RecordingMessages messages;
                testing_support::FakeEncryptorUi ui;
                testing_support::FakeEncryptorServices fakes;
                tessik::Encryptor encryptor(ui, fakes.services(messages));
                // Some chunks are in the work files when the signal comes.
                ui.progress.onReport = [signal](int reports) {
                    if (reports == 20)
                        ::raise(signal);
                };
                ui.openDialog.choose(encoding ? dir / "text.txt" : dir / "sealed");
                ui.saveDialog.choose(dir / "out" / "result.txt");
                try {
                    encoding ? encryptor.encode() : encryptor.decode();
                } catch (...) {
                }
                ::_exit(4);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_FALSE(WCOREDUMP(status)) << "no core dump";
            EXPECT_EQ(testing_support::folderEntries(dir / "out"),
                      (std::set<std::string>{"result.txt", "signature.ini"}));
            EXPECT_EQ(readFile(dir / "out" / "result.txt"), kOlder);
            EXPECT_EQ(readFile(dir / "out" / "signature.ini"), kOlderSignature);
        }
    }
}

} // namespace
