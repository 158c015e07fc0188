#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "Fakes.h"
#include "runtime/Messages.h"
#include "runtime/RuntimeError.h"

namespace {

TEST(IoErrorFromErrno, MapsOntoTheClassicErrors)
{
    struct Case {
        int err;
        int code;
        const char* text;
    };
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
    runtime::guarded(messages, [&] {
        throw runtime::fileNotFound();
        after = true;
    });
    runtime::guarded(messages, [] { throw runtime::notValidInteger("x"); });
    runtime::guarded(messages, [] { throw std::runtime_error("Ended."); });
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
        void showError(const std::string&) override { throw std::runtime_error("box failed"); }
    } messages;
    EXPECT_NO_THROW(runtime::guarded(messages, [] { throw runtime::diskFull(); }));
}

} // namespace
