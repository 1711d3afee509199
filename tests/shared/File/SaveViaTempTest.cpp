#include "shared/File/SaveViaTemp.h"

#include "FileTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "shared/File/SaveTempFile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

using filetest::listNames;
using logtest::LogCapture;
using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;
namespace fs = filetest::fs;

SaveWriter<std::ostream> bytes(const std::string& content, std::wstring text = L"") {
    return [content, text](std::ostream& out) {
        out << content;
        return SaveResult{true, text};
    };
}

TEST(SaveViaTemp, NewTargetIsWrittenAndNoTemporaryFileStays) {
    TempDir dir;
    const SaveResult result = SaveViaTemp(dir.wide("users.xml"), bytes("<users/>\n", L"note"), L"Users: ");
    EXPECT_EQ(result, SaveResult(true, L"note"));
    EXPECT_EQ(readFile(dir / "users.xml"), "<users/>\n"); // no line-end translation
    EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"users.xml"});
}

TEST(SaveViaTemp, ExistingTargetIsReplacedAndKeepsItsPermissions) {
    TempDir dir;
    writeFile(dir / "settings.xml", "old content that is longer than the new");
    ASSERT_EQ(::chmod((dir / "settings.xml").c_str(), 0640), 0);
    const SaveResult result = SaveViaTemp(dir.wide("settings.xml"), bytes("new"), L"");
    EXPECT_TRUE(result.first);
    EXPECT_EQ(readFile(dir / "settings.xml"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "settings.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"settings.xml"});
}

TEST(SaveViaTemp, FailingWriterLeavesTheTargetAsItWasAndNoTemporaryFile) {
    struct Case {
        const char* name;
        bool targetExists;
        SaveWriter<std::ostream> writer;
        std::wstring error;
        std::wstring logStart;
    };
    const Case cases[] = {
        {"writer returns false", true,
         [](std::ostream& out) {
             out << "partial";
             return SaveResult{false, L"disk quota"};
         },
         L"disk quota", L"Pfx: Failed to write file '"},
        {"writer throws", true,
         [](std::ostream& out) -> SaveResult {
             out << "partial";
             throw std::runtime_error("serializer broke");
         },
         L"serializer broke", L"Pfx: Failed to write file '"},
        {"stream goes bad", true,
         [](std::ostream& out) {
             out << "partial";
             out.setstate(std::ios::badbit);
             return SaveResult{true, L""};
         },
         L"File level error writing file", L"Pfx: File level errr writing temporary file '"},
        {"new target, writer returns false", false,
         [](std::ostream& out) {
             out << "partial";
             return SaveResult{false, L"no"};
         },
         L"no", L"Pfx: Failed to write file '"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.targetExists)
            writeFile(dir / "data.xml", "original");
        LogCapture log(L"server");
        const SaveResult result = SaveViaTemp(dir.wide("data.xml"), c.writer, L"Pfx: ");
        EXPECT_EQ(result, SaveResult(false, c.error)) << c.name;
        if (c.targetExists) {
            EXPECT_EQ(readFile(dir / "data.xml"), "original") << c.name;
            EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"data.xml"}) << c.name;
        } else {
            EXPECT_TRUE(listNames(dir.path()).empty()) << c.name;
        }
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_TRUE(lines[0].text.starts_with(c.logStart)) << lines[0].text;
    }
}

TEST(SaveViaTemp, WideTextIsStoredAsUtf8) {
    TempDir dir;
    const SaveWriter<std::wostream> writer = [](std::wostream& out) {
        out << L"caf\u00e9 \u4e2d\U0001F600\n" << 42;
        return SaveResult{true, L""};
    };
    EXPECT_TRUE(SaveViaTemp(dir.wide("t.txt"), writer, L"").first);
    EXPECT_EQ(readFile(dir / "t.txt"), "caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80\n42");
    EXPECT_TRUE(SaveViaTempT<std::wostream>(dir.wide("t.txt"), writer, L"").first);
    EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"t.txt"});

    // A lambda picks its entry point by the stream it takes.
    EXPECT_TRUE(SaveViaTemp(dir.wide("t.txt"), [](std::wostream& out) { out << L"w"; return SaveResult{true, L""}; }, L"").first);
    EXPECT_EQ(readFile(dir / "t.txt"), "w");
    EXPECT_TRUE(SaveViaTemp(dir.wide("t.txt"), [](std::ostream& out) { out << "b"; return SaveResult{true, L""}; }, L"").first);
    EXPECT_EQ(readFile(dir / "t.txt"), "b");
}

TEST(SaveViaTemp, UnreachableFolderOrFolderInTheWay) {
    TempDir dir;
    {
        LogCapture log(L"server");
        EXPECT_EQ(SaveViaTemp(dir.wide("missing/f.xml"), bytes("x"), L"P: "), SaveResult(false, L""));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u); // the temporary name, then the open
        EXPECT_EQ(lines[1].text, L"P: Unable to open file '" + dir.wide("missing/") + L"'");
    }
    fs::create_directories(dir / "folder/inner");
    {
        LogCapture log(L"server");
        EXPECT_EQ(SaveViaTemp(dir.wide("folder"), bytes("x"), L"P: "),
                  SaveResult(false, L"Unable to overwrite existing settings file with updated file"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].text.starts_with(L"P: Unable to replace '" + dir.wide("folder") + L"'"));
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder/inner"));
    EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"folder"});
}

TEST(SaveViaTemp, RelativeTargetIsSavedInTheCurrentFolder) {
    TempDir dir;
    writeFile(dir / "settings.xml", "old");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const SaveResult result = SaveViaTemp(L"settings.xml", bytes("new"), L"");
    fs::current_path(previous);
    EXPECT_TRUE(result.first);
    EXPECT_EQ(readFile(dir / "settings.xml"), "new");
    EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"settings.xml"});
}

TEST(SaveViaTemp, ConcurrentSavesEachLeaveAWholeFile) {
    TempDir dir;
    writeFile(dir / "shared.xml", "start");
    const std::string first(200000, 'a'), second(150000, 'b');
    std::vector<std::thread> threads;
    for (int round = 0; round < 4; ++round) {
        threads.emplace_back([&] { EXPECT_TRUE(SaveViaTemp(dir.wide("shared.xml"), bytes(first), L"").first); });
        threads.emplace_back([&] { EXPECT_TRUE(SaveViaTemp(dir.wide("shared.xml"), bytes(second), L"").first); });
    }
    for (auto& t : threads)
        t.join();
    const std::string content = readFile(dir / "shared.xml");
    EXPECT_TRUE(content == first || content == second);
    EXPECT_EQ(listNames(dir.path()), std::vector<std::string>{"shared.xml"});
}

TEST(SaveTempFile, OwnsItsTemporaryFile) {
    TempDir dir;
    writeFile(dir / "tmp1", "x");
    writeFile(dir / "tmp2", "x");
    {
        const CSaveTempFile plain(dir.wide("target"));
        EXPECT_EQ(plain.getWritePath(), dir.wide("target"));
        EXPECT_TRUE(plain.getTempPath().empty());
        CSaveTempFile withTemp(dir.wide("target"), dir.wide("tmp1"));
        EXPECT_EQ(withTemp.getWritePath(), dir.wide("tmp1"));
        EXPECT_EQ(withTemp.getTargetPath(), dir.wide("target"));
        CSaveTempFile kept(dir.wide("target"), dir.wide("tmp2"));
        kept.clearTempPath();
        EXPECT_EQ(kept.getWritePath(), dir.wide("target"));
    }
    EXPECT_FALSE(filetest::pathExists(dir / "tmp1"));
    EXPECT_TRUE(filetest::pathExists(dir / "tmp2"));
}

} // namespace
