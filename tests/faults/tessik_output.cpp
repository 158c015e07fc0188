// The encryptor's output under faults. An encode or decode that does not finish (killed before
// any of its file operations, cancelled, refused) leaves the person's file of the chosen name as
// it was, and "signature.ini" too; one that finishes replaces both whole. The work goes through
// hidden files beside its targets, and only those may be left by a killed process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>

#include "Fakes.h"
#include "InMemory.h"
#include "KillSwitch.h"
#include "TempDir.h"
#include "encryptor/Encryptor.h"
#include "runtime/Messages.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

const std::string kOldOutput = "the person's older file of that name\r\n";
const std::string kOldSignature = "OLDSIGN!";

class ScriptedDialog final : public tessik::FileDialog {
public:
    std::optional<fs::path> execute() override
    {
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<fs::path>> answers;
};

class Display final : public cipher::Progress {
public:
    explicit Display(int cancelAfter) : m_left(cancelAfter) {}
    bool report(std::uint64_t, std::uint64_t) override { return m_left < 0 || m_left-- > 0; }

private:
    int m_left;
};

class Displays final : public tessik::ProgressFactory {
public:
    std::unique_ptr<cipher::Progress> start(const std::string&, std::uint64_t) override
    {
        ++started;
        return std::make_unique<Display>(cancelAfter);
    }
    int cancelAfter = -1; // reports before the person cancels; -1 never
    int started = 0;
};

enum class Work { Encode, Decode };

class TessikOutput : public testing::Test {
protected:
    TessikOutput()
    {
        fs::create_directories(in);
        fs::create_directories(out);
        // Lines of text, about a megabyte: many chunks, and a last one with filler.
        std::string text;
        for (int i = 0; text.size() < 1'000'000; ++i)
            text += "Строка номер " + std::to_string(i) + " текста, который кодируется.\r\n";
        text += "last line";
        writeFile(in / "text.txt", text);
        plain = text;
    }

    void run(Work work, const fs::path& from, const fs::path& to)
    {
        open.answers = {from};
        save.answers = {to};
        // As the window runs its handlers: an error ends up in the error box.
        runtime::guarded(messages, [&] {
            if (work == Work::Encode)
                encryptor.encode(open, save, messages, displays);
            else
                encryptor.decode(open, save, messages, displays);
        });
    }

    // Names in the output folder that a person sees (not hidden).
    std::set<std::string> visibleNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            if (!entry.path().filename().string().starts_with("."))
                names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> hiddenNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename().string().starts_with("."))
                names.insert(entry.path().filename().string());
        return names;
    }

    testing_support::TempDir dir;
    fs::path in = dir / "in";
    fs::path out = dir / "out";
    std::string plain;
    tessik::Encryptor encryptor;
    ScriptedDialog open, save;
    testing_support::RecordingMessages messages;
    Displays displays;
};

// What a finished encode writes: the sealed text and its signature.
struct Sealed {
    std::string text;
    std::string signature;
};

TEST_F(TessikOutput, KilledAtAnyFileOperationLeavesTheOldFilesOrTheNewOnesWhole)
{
    // The results of the same work run to its end, as references.
    const fs::path reference = dir / "reference";
    fs::create_directories(reference);
    run(Work::Encode, in / "text.txt", reference / "sealed.txt");
    const Sealed sealed{readFile(reference / "sealed.txt"), readFile(reference / "signature.ini")};
    ASSERT_EQ(sealed.signature.size(), 8u);
    ASSERT_EQ(sealed.text.size() % 8, 0u);
    ASSERT_GT(sealed.text.size(), plain.size());

    struct Case {
        Work work;
        fs::path from;
        const char* target;
        std::string finished; // the target's content once the work has finished
    };
    const Case cases[] = {
        {Work::Encode, in / "text.txt", "sealed.txt", sealed.text},
        {Work::Decode, reference / "sealed.txt", "plain.txt", plain},
    };
    int tried = 0;
    int leftWorkFiles = 0;
    for (const Case& c : cases) {
        const bool encoding = c.work == Work::Encode;
        SCOPED_TRACE(encoding ? "encode" : "decode");
        const auto work = [&](const auto& mark) {
            run(c.work, c.from, out / c.target);
            if (!messages.errors.empty() || !messages.messages.empty())
                throw std::runtime_error("the work reported a failure");
            mark('F');
        };
        // Decoding trims by the filler count of this run's last encode, which the child inherits.
        const auto whole = kill_switch::runChild(0, false, work);
        ASSERT_EQ(whole.error, "");
        ASSERT_EQ(whole.steps, "F");
        ASSERT_EQ(readFile(out / c.target), c.finished);

        for (long k = 1; k <= whole.operations; ++k) {
            SCOPED_TRACE("killed before operation " + std::to_string(k) + " of " +
                         std::to_string(whole.operations));
            for (const auto& entry : fs::directory_iterator(out))
                fs::remove_all(entry.path());
            writeFile(out / c.target, kOldOutput);
            writeFile(out / "signature.ini", kOldSignature);

            const auto killed = kill_switch::runChild(k, false, work);
            ASSERT_TRUE(killed.killed) << killed.error;
            ++tried;
            EXPECT_EQ(visibleNames(), (std::set<std::string>{c.target, "signature.ini"}));
            const std::string output = readFile(out / c.target);
            const std::string signature = readFile(out / "signature.ini");
            EXPECT_TRUE(output == kOldOutput || output == c.finished)
                << "a half-written " << c.target;
            EXPECT_TRUE(signature == kOldSignature || (encoding && signature == sealed.signature))
                << "a half-written signature";
            if (encoding && output == c.finished) {
                EXPECT_EQ(signature, sealed.signature) << "the signature goes in before the output";
            }
            for (const std::string& name : hiddenNames()) {
                EXPECT_TRUE(name.starts_with("." + std::string(c.target) + ".tessik-") ||
                            name.starts_with(".signature.ini.tessik-"))
                    << name;
                ++leftWorkFiles;
                // As if the killed run were long gone.
                fs::last_write_time(out / name,
                                    fs::file_time_type::clock::now() - std::chrono::minutes(2));
            }

            // The next run of the same work finishes and takes away what the killed one left.
            run(c.work, c.from, out / c.target);
            EXPECT_TRUE(messages.errors.empty());
            EXPECT_EQ(readFile(out / c.target), c.finished);
            EXPECT_TRUE(hiddenNames().empty());
            if (HasFailure())
                return;
        }
    }
    std::printf("[ figures ] tessik: %d kill points, none lost a file; %d hidden work files left, "
                "all taken "
                "away by the next run\n",
                tried, leftWorkFiles);
}

TEST_F(TessikOutput, WorkThatDoesNotFinishLeavesTheOlderFilesAlone)
{
    // Large enough for the progress display, whose Cancel stops the work between two chunks.
    writeFile(in / "large.txt", std::string(tessik::kProgressThreshold + 100, 'x'));
    run(Work::Encode, in / "large.txt", dir / "large.sealed");
    ASSERT_TRUE(messages.errors.empty());

    for (const Work work : {Work::Encode, Work::Decode}) {
        SCOPED_TRACE(work == Work::Encode ? "encode" : "decode");
        writeFile(out / "result.txt", kOldOutput);
        writeFile(out / "signature.ini", kOldSignature);
        displays.cancelAfter = 3;
        run(work, work == Work::Encode ? in / "large.txt" : dir / "large.sealed",
            out / "result.txt");
        EXPECT_EQ(readFile(out / "result.txt"), kOldOutput);
        EXPECT_EQ(readFile(out / "signature.ini"), kOldSignature);
        EXPECT_TRUE(hiddenNames().empty());
        EXPECT_TRUE(messages.errors.empty());
    }
}

TEST_F(TessikOutput, OnlyWorkFilesThatNoRunHoldsAreTakenAway)
{
    const auto aged = [&](const char* name) {
        writeFile(out / name, "left");
        fs::last_write_time(out / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
        return out / name;
    };
    aged(".result.txt.tessik-Ab12Cd");                       // abandoned
    aged(".result.txt.tessik-Ab12Cd.trim-Zz99Yy");           // its trim copy
    aged(".result.txt.tessik-NoBase.trim-Zz99Yy");           // a trim copy whose work file is gone
    const fs::path held = aged(".result.txt.tessik-Held00"); // another run works on it
    writeFile(out / ".result.txt.tessik-Fresh1", "just made, not yet locked");
    aged(".result.txt.tessik-toolong7"); // not a work file's name
    aged(".other.txt.tessik-Ab12Cd");    // another target's
    aged(".result.txt.bak");

    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The lock belongs to another open file; a child's lock would do as well, ours is simpler.
    run(Work::Encode, in / "text.txt", out / "result.txt");
    ::close(holder);
    ASSERT_TRUE(messages.errors.empty());
    EXPECT_EQ(hiddenNames(),
              (std::set<std::string>{".result.txt.tessik-Held00", ".result.txt.tessik-Fresh1",
                                     ".result.txt.tessik-toolong7", ".other.txt.tessik-Ab12Cd",
                                     ".result.txt.bak"}));
}

TEST_F(TessikOutput, AnOutputThatCannotBeReplacedIsRefusedBeforeAnyWork)
{
    writeFile(out / "result.txt", kOldOutput);
    fs::permissions(out / "result.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(out / "folder.txt");
    // Root may write any file: the refusal is seen by a process that has given up root.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(out, fs::perms::all);
    const auto refusals = [&](const auto& mark) {
        if (::geteuid() == 0 &&
            (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            throw std::runtime_error("cannot give up root");
        run(Work::Encode, in / "text.txt", out / "result.txt");
        run(Work::Encode, in / "text.txt", out / "folder.txt");
        if (messages.errors ==
            std::vector<std::string>{"File access denied.", "File access denied."})
            mark('R');
    };
    const auto child = kill_switch::runChild(0, false, refusals);
    ASSERT_EQ(child.error, "");
    EXPECT_EQ(child.steps, "R") << "both refused with the error box's text";
    EXPECT_EQ(readFile(out / "result.txt"), kOldOutput);
    EXPECT_TRUE(fs::is_directory(out / "folder.txt"));
    EXPECT_EQ(visibleNames(), (std::set<std::string>{"result.txt", "folder.txt"}))
        << "no signature written";
    EXPECT_TRUE(hiddenNames().empty());
}

TEST_F(TessikOutput, AReplacedOutputKeepsItsPermissions)
{
    writeFile(out / "result.txt", kOldOutput);
    fs::permissions(out / "result.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    run(Work::Encode, in / "text.txt", out / "result.txt");
    ASSERT_TRUE(messages.errors.empty());
    EXPECT_NE(readFile(out / "result.txt"), kOldOutput);
    EXPECT_EQ(fs::status(out / "result.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A new file is the owner's alone.
    run(Work::Encode, in / "text.txt", out / "new.txt");
    EXPECT_EQ(fs::status(out / "new.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
