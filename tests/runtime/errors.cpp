// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Fakes.h"
#include "runtime/Messages.h"
#include "runtime/RuntimeError.h"

namespace {

// Checks the texts and codes of the run time's errors and follows an error on its way to the user.
// Errors are first built directly and compared through what() and code(). Later tests throw them
// inside runtime::guarded, which catches what a handler throws and hands its text to a Messages
// object, mostly a recording fake whose lists are compared afterwards. inStep sits between the two
// and adds the file and the step to a run-time error that passes through it. The last test covers
// how paths are shortened for display.
TEST(IoErrorFromErrno, MapsOntoTheRunTimesErrors)
{
    struct Case {
        int err;
        int code;
        const char* text;
    };
    // Related errno values share one code and text. A value outside these groups keeps its own
    // number in both: EIO is 5, so it reads "I/O error 5" while its code equals that of "File
    // access denied". The code alone does not tell the two apart.
    const Case cases[] = {
        {ENOENT, 2, "File not found"},     {ENOTDIR, 2, "File not found"},
        {EACCES, 5, "File access denied"}, {EPERM, 5, "File access denied"},
        {EROFS, 5, "File access denied"},  {EISDIR, 5, "File access denied"},
        {ENOSPC, 101, "Disk full"},        {EDQUOT, 101, "Disk full"},
        {EFBIG, 101, "Disk full"},         {EIO, EIO, "I/O error 5"},
        {EBADF, EBADF, "I/O error 9"},
    };
    for (const Case& c : cases) {
        const runtime::InOutError e = runtime::ioErrorFromErrno(c.err);
        EXPECT_STREQ(e.what(), c.text) << c.err;
        EXPECT_EQ(e.code(), c.code) << c.err;
    }
}

TEST(RuntimeErrors, CarryTheirExactTexts)
{
    EXPECT_STREQ(runtime::fileNotOpen().what(), "I/O error 103");
    EXPECT_STREQ(runtime::notValidInteger("12a").what(), "'12a' is not a valid integer value");
    EXPECT_STREQ(runtime::notValidDateTime("").what(), "'' is not a valid date and time");
    EXPECT_STREQ(runtime::invalidDateEncode().what(), "Invalid argument to date encode");
    EXPECT_STREQ(runtime::listIndexOutOfBounds(4).what(), "List index out of bounds (4)");
    // The index must print with its sign; converted to an unsigned type, -1 would come out as a
    // huge number.
    EXPECT_STREQ(runtime::listIndexOutOfBounds(-1).what(), "List index out of bounds (-1)");
    EXPECT_STREQ(runtime::nullToString().what(),
                 "Could not convert variant of type (Null) into type (String)");
}

TEST(ErrorBoxText, AppendsAFullStopOnlyWhenMissing)
{
    EXPECT_EQ(runtime::errorBoxText("File not found"), "File not found.");
    EXPECT_EQ(runtime::errorBoxText("Done."), "Done.");
    EXPECT_EQ(runtime::errorBoxText("Invalid argument to date encode"),
              "Invalid argument to date encode.");
    EXPECT_EQ(runtime::errorBoxText(""), ".");
}

TEST(Guarded, ShowsTheErrorOfAFailedHandler)
{
    testing_support::RecordingMessages messages;
    bool after = false;
    // The assignment after the throw must not run: guarded swallows the error but does not resume
    // the handler.
    runtime::guarded(messages, [&] {
        throw runtime::fileNotFound();
        after = true;
    });
    runtime::guarded(messages, [] { throw runtime::notValidInteger("x"); });
    runtime::guarded(messages, [] { throw std::runtime_error("Ended."); });
    // An int has no what(), so guarded needs a catch for everything else, with a fixed text.
    runtime::guarded(messages, [] { throw 42; });
    EXPECT_FALSE(after);
    EXPECT_EQ(messages.errors,
              (std::vector<std::string>{"File not found.", "'x' is not a valid integer value.",
                                        "Ended.", "Unknown error."}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST(Guarded, RunsAHandlerThatSucceedsWithoutABox)
{
    testing_support::RecordingMessages messages;
    int runs = 0;
    runtime::guarded(messages, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(messages.errors.empty());
}

TEST(Guarded, SurvivesAFailingErrorBox)
{
    class FailingMessages final : public runtime::Messages {
    public:
        void showMessage(const std::string&) override {}
        // Throws while guarded is already dealing with the handler's error, so guarded has to
        // contain this second exception too.
        void showError(const std::string&) override { throw std::runtime_error("box failed"); }
    } messages;
    EXPECT_NO_THROW(runtime::guarded(messages, [] { throw runtime::diskFull(); }));
}

TEST(InStep, TheInnermostStepNamesTheErrorAndGuardedShowsItBelowTheText)
{
    testing_support::RecordingMessages messages;
    // A step inside a step: the inner one is the one that failed.
    runtime::guarded(messages, [] {
        // The outer step receives an error that already has its place and leaves it alone, so the
        // box names Sh/Quest.txt and not Sh/Journals.xml.
        runtime::inStep("Sh/Journals.xml", "вход в систему", [] {
            runtime::inStep("Sh/Quest.txt", "чтение вопросов",
                            [] { throw runtime::fileNotFound(); });
        });
    });
    // A step around a failure that no inner step named.
    runtime::guarded(messages, [] {
        runtime::inStep("Sh/Journals.xml", "вход в систему", [] { throw runtime::nullToString(); });
    });
    // A step returns what it computed.
    int value = 0;
    runtime::guarded(messages, [&] { value = runtime::inStep("a", "b", [] { return 7; }); });
    // Errors that are not the run time's keep their one line; a text that ends in a full stop
    // gets none more.
    runtime::guarded(messages, [] {
        runtime::inStep("Sh/key", "чтение ключа", [] { throw std::runtime_error("Ended."); });
    });
    runtime::guarded(messages, [] {
        runtime::inStep("out.txt", "запись", [] { throw runtime::RuntimeError("Stopped."); });
    });
    EXPECT_EQ(value, 7);
    // Five guarded calls give four boxes, in call order, because the step that returned 7 adds
    // none.
    EXPECT_EQ(messages.errorBoxes,
              (std::vector<std::string>{
                  "File not found.\nФайл: Sh/Quest.txt — чтение вопросов.",
                  "Could not convert variant of type (Null) into type (String).\n"
                  "Файл: Sh/Journals.xml — вход в систему.",
                  "Ended.",
                  "Stopped.\nФайл: out.txt — запись.",
              }));
    // The run time's own text is left as it was.
    try {
        // The error keeps its type through inStep, so the handler for InOutError still matches and
        // code() is still there; the place travels apart from the text, in where().
        runtime::inStep("Sh/key", "чтение", [] { throw runtime::diskFull(); });
        ADD_FAILURE() << "the step's error did not come through";
    } catch (const runtime::InOutError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
        EXPECT_EQ(e.code(), 101);
        EXPECT_EQ(e.where(), "Файл: Sh/key — чтение.");
    }
}

TEST(ShownPath, IsRelativeToTheWorkingFolderWhenItLiesInIt)
{
    namespace fs = std::filesystem;
    const fs::path here = fs::current_path();
    struct Case {
        fs::path path;
        fs::path shown;
    };
    // Dot parts are resolved before the comparison: "a/../b.txt" below the working folder shows as
    // "b.txt". An absolute path outside it stays absolute and is not rewritten with "..".
    const Case cases[] = {
        {"Sh/Quest.txt", "Sh/Quest.txt"},
        {"./Sh/key", "Sh/key"},
        {"../elsewhere/x.txt", "../elsewhere/x.txt"},
        {here / "Sh" / "WarnZ", "Sh/WarnZ"},
        {here / "a" / ".." / "b.txt", "b.txt"},
        {here.parent_path() / "sibling" / "x.txt", here.parent_path() / "sibling" / "x.txt"},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime::shownPath(c.path), c.shown) << c.path;
}

} // namespace
