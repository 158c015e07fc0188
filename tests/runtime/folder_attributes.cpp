// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "runtime/FolderAttributes.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

class FolderAttributes : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Sh", "A", "B"})
            std::filesystem::create_directory(m_dir / name);
    }
    std::filesystem::path path(const char* name) const { return m_dir / name; }
    std::string hiddenList() const { return readFile(m_dir / ".hidden"); }

    TempDir m_dir;
};

TEST_F(FolderAttributes, HidingAddsTheNameOnce)
{
    runtime::setFolderHidden(path("Sh"));
    runtime::setFolderHidden(path("A"));
    runtime::setFolderHidden(path("Sh"));
    EXPECT_EQ(hiddenList(), "Sh\nA\n");
    EXPECT_TRUE(runtime::isFolderHidden(path("Sh")));
    EXPECT_TRUE(runtime::isFolderHidden(path("A")));
    EXPECT_FALSE(runtime::isFolderHidden(path("B")));
}

TEST_F(FolderAttributes, NormalRemovesOnlyThatName)
{
    writeFile(m_dir / ".hidden", "photos\nA\nnotes\r\nSh\n");
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "photos\nnotes\nSh\n");
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "photos\nnotes\nSh\n");
    EXPECT_FALSE(runtime::isFolderHidden(path("A")));
    EXPECT_TRUE(runtime::isFolderHidden(path("Sh")));
}

TEST_F(FolderAttributes, KeepsOtherLinesAndNamesThatMerelyLookAlike)
{
    writeFile(m_dir / ".hidden", "a\nAB\nSh2\n");
    runtime::setFolderHidden(path("A"));
    EXPECT_EQ(hiddenList(), "a\nAB\nSh2\nA\n");
    runtime::setFolderNormal(path("A"));
    EXPECT_EQ(hiddenList(), "a\nAB\nSh2\n");
}

TEST_F(FolderAttributes, RelativeAndTrailingSeparatorFormsReachTheSameLine)
{
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    runtime::setFolderHidden("B");
    runtime::setFolderHidden("./B/");
    EXPECT_TRUE(runtime::isFolderHidden("B"));
    runtime::setFolderNormal("B/");
    std::filesystem::current_path(previous);
    EXPECT_EQ(hiddenList(), "");
}

TEST_F(FolderAttributes, MissingFolderChangesNothing)
{
    runtime::setFolderHidden(path("C"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / ".hidden"));
    writeFile(m_dir / ".hidden", "C\n");
    runtime::setFolderNormal(path("C"));
    EXPECT_EQ(hiddenList(), "C\n");
    EXPECT_FALSE(runtime::isFolderHidden(path("C")));
    EXPECT_NO_THROW(runtime::setFolderHidden(m_dir / "no" / "such"));
}

TEST_F(FolderAttributes, LeavesNoTemporaryFilesBehind)
{
    runtime::setFolderHidden(path("Sh"));
    runtime::setFolderNormal(path("Sh"));
    runtime::setFolderHidden(path("A"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        ++entries;
    EXPECT_EQ(entries, 4); // Sh, A, B, .hidden
}

TEST_F(FolderAttributes, TheNextChangeRemovesAListThatAKilledWriteLeftHalfMade)
{
    writeFile(m_dir / ".hidden.Ab3xY9", "Sh\nA");
    // Names that only look like such a list belong to someone else.
    for (const char* other : {".hidden.bak", ".hidden.Ab3xY", ".hidden.Ab3xY9z", ".hidden.Ab-xY9"})
        writeFile(m_dir / other, "keep");
    runtime::setFolderHidden(path("B"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / ".hidden.Ab3xY9"));
    for (const char* other : {".hidden.bak", ".hidden.Ab3xY", ".hidden.Ab3xY9z", ".hidden.Ab-xY9"})
        EXPECT_EQ(readFile(m_dir / other), "keep") << other;
    EXPECT_EQ(hiddenList(), "B\n");
}

TEST_F(FolderAttributes, ANameWithoutFinalLineEndIsStillFound)
{
    writeFile(m_dir / ".hidden", "other\nSh");
    EXPECT_TRUE(runtime::isFolderHidden(path("Sh")));
    runtime::setFolderHidden(path("A"));
    EXPECT_EQ(hiddenList(), "other\nSh\nA\n");
}

} // namespace
