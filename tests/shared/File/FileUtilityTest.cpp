#include "shared/File/FileUtility.h"

#include "FileTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

using logtest::LogCapture;
using filetest::TempDir;
namespace fs = filetest::fs;

constexpr int kErrorLevel = 40000;

struct JoinCase {
    std::wstring base;
    std::wstring relative;
    std::wstring expected; // empty: refused
};

void expectJoins(const std::vector<JoinCase>& cases) {
    for (const auto& c : cases) {
        LogCapture log(L"server.user.http");
        EXPECT_EQ(CFileUtility::combinePaths(c.base, c.relative), c.expected)
            << "base '" << c.base << "' relative '" << c.relative << "'";
        const auto lines = log.lines();
        if (c.expected.empty()) {
            ASSERT_EQ(lines.size(), 1u) << c.relative;
            EXPECT_EQ(lines[0].level, kErrorLevel);
            EXPECT_TRUE(lines[0].text.starts_with(L"Combine paths failed security check: ")) << lines[0].text;
        } else {
            EXPECT_TRUE(lines.empty()) << c.relative;
        }
    }
}

TEST(CombinePaths, JoinsAndResolvesDotSegments) {
    expectJoins({
        {L"/docs", L"a.txt", L"/docs/a.txt"},
        {L"/", L"a.txt", L"/a.txt"},
        {L"/docs/", L"a.txt", L"/docs/a.txt"},
        {L"/docs", L"/x/y", L"/x/y"},
        {L"", L"/x/y", L"/x/y"},
        {L"/docs", L"", L"/docs"},
        {L"/docs", L"..", L"/"},
        {L"/docs", L"a/../b", L"/docs/b"},
        {L"/docs", L"./a/.", L"/docs/a"},
        {L"/docs", L"././a/./././b", L"/docs/a/b"},
        {L"/", L".", L"/"},
        {L"/", L"./.", L"/"},
        {L"/a/b", L".../x", L"/x"},
        {L"/a/b/c", L"....", L"/"},
        {L"/a", L"..x", L"/a/..x"},
        {L"/a", L"..x/../y", L"/a/y"},
        {L"/a/b", L"../..", L"/"},
        {L"/a/b/", L"c/../../d/", L"/a/d/"},
        {L"/a", L"b//c", L"/a/b//c"},
    });
}

TEST(CombinePaths, RefusesPathsThatClimbAboveTheTop) {
    expectJoins({
        {L"/docs", L"../..", L""},
        {L"/a", L".../x", L""},
        {L"", L"a/../..", L""},
        {L"/docs", L"/../x", L""},
        {L"/", L"..", L""},
        {L"", L"..", L""},
        {L"", L"../x", L""},
        {L"", L"...", L""},
        {L"docs", L"../../x", L""},
        {L"/docs", L"a/../../../x", L""},
        {L"/", L"a/../../x", L""},
        {L"/", L"/../x", L""},
    });
}

TEST(CombinePaths, BackslashSeparatesLikeSlash) {
    expectJoins({
        {L"/docs", L"..\\..\\etc", L""},
        {L"/docs", L"..\\..", L""},
        {L"/docs", L"a\\..\\..\\..\\x", L""},
        {L"/docs", L"\\..\\x", L""},
        {L"/docs", L"sub\\file.txt", L"/docs/sub/file.txt"},
        {L"/docs", L"a\\..\\b", L"/docs/b"},
        {L"/docs", L"\\x", L"/x"},
        {L"/docs", L".\\a", L"/docs/a"},
        {L"\\docs\\", L"a", L"/docs/a"},
        {L"/", L"..\\..\\etc", L""},
        {L"/", L"x\\..\\..\\etc", L""},
    });
}

TEST(CombinePaths, NoResultEverClimbsAboveTheRoot) {
    // Whatever the client sends, a non-empty result starting at "/" holds no
    // ".." component and no '\'.
    const std::wstring pieces[] = {L"..", L".", L"...", L"a", L"\\", L"/", L"..x", L"b\\..", L"//"};
    for (const auto& p1 : pieces)
        for (const auto& p2 : pieces)
            for (const auto& p3 : pieces) {
                const std::wstring relative = p1 + L"/" + p2 + p3;
                const std::wstring result = CFileUtility::combinePaths(L"/docs", relative);
                if (result.empty())
                    continue;
                EXPECT_EQ(result.front(), L'/') << relative;
                EXPECT_EQ(result.find(L'\\'), std::wstring::npos) << relative;
                const std::wstring wrapped = result + L"/";
                for (const std::wstring bad : {L"/../", L"/.../"})
                    EXPECT_EQ(wrapped.find(bad), std::wstring::npos) << relative << " -> " << result;
            }
}

TEST(FileUtility, InvalidPathCharacters) {
    for (const wchar_t* bad : {L"a<b", L"a>b", L"c:d", L"\"q\"", L"a|b", L"what?", L"*.txt"})
        EXPECT_TRUE(hasInvalidPathChars(bad)) << bad;
    for (const wchar_t* good : {L"plain name.txt", L"a/b\\c", L"", L"%2F"})
        EXPECT_FALSE(hasInvalidPathChars(good)) << good;
}

TEST(FileUtility, SplitKeyValueAtTrimsBothParts) {
    const std::wstring text = L" key = value ";
    EXPECT_EQ(splitKeyValueAt(text, text.find(L'=')), std::make_tuple(true, std::wstring(L"key"), std::wstring(L"value")));
    EXPECT_EQ(splitKeyValueAt(text, text.size() - 1), std::make_tuple(true, std::wstring(L"key = value"), std::wstring()));
    EXPECT_EQ(splitKeyValueAt(text, 0), std::make_tuple(true, std::wstring(), std::wstring(L"key = value")));
    EXPECT_EQ(splitKeyValueAt(text, std::wstring::npos), std::make_tuple(false, std::wstring(), std::wstring()));
    const std::wstring blanks = L"\t\r\nk\t:\r\nv\n";
    EXPECT_EQ(splitKeyValueAt(blanks, blanks.find(L':')), std::make_tuple(true, std::wstring(L"k"), std::wstring(L"v")));
}

TEST(FileUtility, EndsWith) {
    EXPECT_TRUE(endsWith(L"settings.xml", L".xml"));
    EXPECT_TRUE(endsWith(L"settings.xml", L"settings.xml"));
    EXPECT_TRUE(endsWith(L"settings.xml", L""));
    EXPECT_TRUE(endsWith(L"", L""));
    EXPECT_TRUE(endsWith(L"x", nullptr));
    EXPECT_FALSE(endsWith(L"settings.xml", L".XML"));
    EXPECT_FALSE(endsWith(L"xml", L".xml"));
}

TEST(TempFileName, CreatesAnEmptyUniqueFileBesideTheTarget) {
    TempDir dir;
    std::wstring first, second;
    ASSERT_TRUE(CFileUtility::generateTempFilenameFromFilePath(dir.wide("users.xml"), first));
    ASSERT_TRUE(CFileUtility::generateTempFilenameFromFilePath(dir.wide("users.xml"), second));
    EXPECT_NE(first, second);
    for (const auto& path : {first, second}) {
        const fs::path created(path);
        EXPECT_EQ(created.parent_path(), dir.path());
        EXPECT_TRUE(created.filename().string().starts_with("use")) << created;
        EXPECT_TRUE(fs::is_regular_file(created));
        EXPECT_EQ(fs::file_size(created), 0u);
    }
    // A blank-padded name gives its prefix without the blanks.
    std::wstring padded;
    ASSERT_TRUE(CFileUtility::generateTempFilenameFromFilePath(dir.wide("  ab"), padded));
    EXPECT_TRUE(fs::path(padded).filename().string().starts_with("ab")) << fs::path(padded);
}

TEST(TempFileName, NoSeparatorOrNoFolder) {
    LogCapture log(L"server");
    std::wstring output = L"untouched";
    EXPECT_FALSE(CFileUtility::generateTempFilenameFromFilePath(L"users.xml", output));
    EXPECT_EQ(output, L"untouched");
    EXPECT_TRUE(log.lines().empty());

    TempDir dir;
    EXPECT_FALSE(CFileUtility::generateTempFilenameFromFilePath(dir.wide("missing/users.xml"), output));
    EXPECT_EQ(output, dir.wide("missing/"));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, kErrorLevel);
    EXPECT_EQ(lines[0].text, L"Unable to generate temporary file name from path '" + dir.wide("missing") +
                                 L"' for saving file data : The system cannot find the path specified.");
}

TEST(TempUploadDirectory, ConfiguredFolderOrTheSystemsTemporaryFolder) {
    TempDir dir;
    wchar_t buffer[260];
    EXPECT_TRUE(CFileUtility::getTempUploadDirectory(L"/srv/uploads", buffer, 260));
    EXPECT_EQ(std::wstring(buffer), L"/srv/uploads");
    wchar_t small[5];
    EXPECT_TRUE(CFileUtility::getTempUploadDirectory(L"/srv/uploads", small, 5));
    EXPECT_EQ(std::wstring(small), L"/srv");

    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    ASSERT_EQ(::setenv("TMPDIR", dir.path().c_str(), 1), 0);
    const bool found = CFileUtility::getTempUploadDirectory(L"", buffer, 260);
    LogCapture log(L"server.user.http");
    const bool fits = CFileUtility::getTempUploadDirectory(L"", small, 5);
    if (saved != nullptr)
        ::setenv("TMPDIR", previous.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    EXPECT_TRUE(found);
    EXPECT_EQ(std::wstring(buffer), dir.wide() + L"/");
    EXPECT_FALSE(fits);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].text.starts_with(L"Unable to generate temporary file path for multi-part data : "));
}

TEST(FileOwner, NamesOfOwnerAndGroup) {
    TempDir dir;
    filetest::writeFile(dir / "f", "x");
    const passwd* user = ::getpwuid(::geteuid());
    const group* grp = ::getgrgid(::getegid());
    ASSERT_NE(user, nullptr);
    wchar_t owner[64], group[64];
    ASSERT_TRUE(CFileUtility::getFileOwner(dir.wide("f"), owner, 64, group, 64));
    EXPECT_EQ(fs::path(owner).string(), user->pw_name);
    if (grp != nullptr) {
        EXPECT_EQ(fs::path(group).string(), grp->gr_name);
    }
    EXPECT_TRUE(CFileUtility::getFileOwner(dir.wide(), owner, 64, group, 64)); // folders too

    EXPECT_FALSE(CFileUtility::getFileOwner(dir.wide("missing"), owner, 64, group, 64));
    EXPECT_EQ(owner[0], L'\0');
    EXPECT_EQ(group[0], L'\0');
    wchar_t tiny[1];
    EXPECT_FALSE(CFileUtility::getFileOwner(dir.wide("f"), tiny, 1, group, 64));
    EXPECT_EQ(group[0], L'\0');
}

} // namespace
