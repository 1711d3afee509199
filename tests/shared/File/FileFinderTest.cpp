#include "shared/File/FileFinder.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

namespace {

using filetest::TempDir;
using filetest::writeFile;
namespace fs = filetest::fs;

std::vector<std::wstring> allNames(CFileFinder& finder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    if (!finder.findFile(pattern))
        return names;
    do
        names.push_back(finder.getFileName());
    while (finder.next());
    return names;
}

class FileFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "b.txt", "bb");
        writeFile(dir / "A.txt", "a");
        writeFile(dir / "a.TXT", "");
        writeFile(dir / ".hidden", "h");
        writeFile(dir / "noext", "");
        writeFile(dir / "z[1].log", "");
        fs::create_directory(dir / "sub");
    }
    TempDir dir;
};

TEST_F(FileFinderTest, EntriesComeDotsFirstThenInCodePointOrder) {
    CFileFinder finder;
    const std::vector<std::wstring> expected = {L".", L"..", L".hidden", L"A.txt", L"a.TXT",
                                                L"b.txt", L"noext", L"sub", L"z[1].log"};
    EXPECT_EQ(allNames(finder, dir.wide("*.*")), expected);
    EXPECT_EQ(allNames(finder, dir.wide("*")), expected);
}

TEST_F(FileFinderTest, WildcardsMatchExactly) {
    struct Case {
        const char* pattern;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {"*.txt", {L"A.txt", L"b.txt"}},
        {"?.txt", {L"A.txt", L"b.txt"}},
        {"a.*", {L"a.TXT"}},
        {"*ext", {L"noext"}},
        {"z[1].log", {L"z[1].log"}},
        {"sub", {L"sub"}},
        {"*.none", {}},
        {".*", {L".", L"..", L".hidden"}},
    };
    for (const auto& c : cases) {
        CFileFinder finder;
        EXPECT_EQ(allNames(finder, dir.wide(c.pattern)), c.names) << c.pattern;
    }
}

TEST_F(FileFinderTest, CurrentEntryDescribesItself) {
    CFileFinder finder;
    ASSERT_TRUE(finder.findFile(dir.wide("b.txt")));
    EXPECT_EQ(finder.getFolder(), dir.wide());
    EXPECT_EQ(finder.getFilePath(), dir.wide("b.txt"));
    EXPECT_EQ(finder.getFileUrl(), L"file://" + dir.wide("b.txt"));
    EXPECT_EQ(finder.getLength(), 2u);
    EXPECT_FALSE(finder.isDirectory());
    EXPECT_FALSE(finder.isDots());
    EXPECT_TRUE(finder.matchesMask(FILE_ATTRIBUTE_NORMAL));
    FileTime written = 0;
    EXPECT_TRUE(finder.getLastWriteTime(&written));
    EXPECT_NE(written, 0u);
    EXPECT_FALSE(finder.getCreationTime(nullptr));

    finder.setSeparator(L'\\');
    EXPECT_EQ(finder.getFilePath(), dir.wide() + L"\\b.txt");

    ASSERT_TRUE(finder.findFile(dir.wide("sub")));
    EXPECT_TRUE(finder.isDirectory());
    EXPECT_FALSE(finder.isDots());
    ASSERT_TRUE(finder.findFile(dir.wide("..")));
    EXPECT_TRUE(finder.isDots());
    ASSERT_TRUE(finder.findFile(dir.wide(".hidden")));
    EXPECT_TRUE(finder.matchesMask(FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(FileFinderTest, AfterTheLastEntryNothingIsCurrent) {
    CFileFinder finder;
    ASSERT_TRUE(finder.findFile(dir.wide("b.txt")));
    EXPECT_FALSE(finder.next());
    EXPECT_TRUE(finder.getFileName().empty());
    EXPECT_EQ(finder.getLength(), 0u);
    EXPECT_FALSE(finder.isDirectory());
    FileTime time = 123;
    EXPECT_FALSE(finder.getLastAccessTime(&time));
    EXPECT_EQ(time, 123u);
    EXPECT_EQ(finder.getFilePath(), dir.wide() + L"/"); // folder kept until close
    EXPECT_FALSE(finder.next());
    finder.close();
    EXPECT_TRUE(finder.getFolder().empty());
}

TEST_F(FileFinderTest, EmptyPatternSearchesTheCurrentFolderWithoutAPath) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    CFileFinder finder;
    const bool found = finder.findFile();
    fs::current_path(previous);
    ASSERT_TRUE(found);
    EXPECT_EQ(finder.getFileName(), L".");
    EXPECT_TRUE(finder.getFolder().empty());
    EXPECT_TRUE(finder.getFilePath().empty());
}

TEST_F(FileFinderTest, RootPatternKeepsTheRootAsFolder) {
    CFileFinder finder;
    ASSERT_TRUE(finder.findFile(L"/*"));
    EXPECT_EQ(finder.getFolder(), L"/");
    EXPECT_EQ(finder.getFilePath(), L"/" + finder.getFileName());
}

TEST_F(FileFinderTest, FailedSearchesAndMoves) {
    CFileFinder finder;
    EXPECT_FALSE(finder.findFile(dir.wide("missing-folder/*")));
    EXPECT_FALSE(finder.findFile(dir.wide("*.none")));
    EXPECT_FALSE(finder.next());
    EXPECT_TRUE(finder.getFileName().empty());

    ASSERT_TRUE(finder.findFile(dir.wide("*.txt")));
    CFileFinder moved(std::move(finder));
    EXPECT_EQ(moved.getFileName(), L"A.txt");
    EXPECT_TRUE(moved.next());
    EXPECT_EQ(moved.getFileName(), L"b.txt");
    EXPECT_FALSE(finder.next()); // NOLINT(bugprone-use-after-move): the old object is left without a search
    EXPECT_TRUE(finder.getFileName().empty());
}

TEST_F(FileFinderTest, EntriesRemovedDuringTheSearchArePassedOver) {
    CFileFinder finder;
    ASSERT_TRUE(finder.findFile(dir.wide("*.txt")));
    EXPECT_EQ(finder.getFileName(), L"A.txt");
    fs::remove(dir / "b.txt");
    EXPECT_FALSE(finder.next());
}

} // namespace
