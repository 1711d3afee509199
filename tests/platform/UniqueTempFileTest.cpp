#include "platform/UniqueTempFile.h"

#include "platform/LastError.h"
#include "platform/Win32Types.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// True when the name is the prefix, one to four upper-case hexadecimal
// digits and ".tmp".
bool isGeneratedName(const std::string& name, const std::string& prefix) {
    const std::string suffix = ".tmp";
    if (name.size() < prefix.size() + 1 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.size() <= 4 && digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

class UniqueTempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testsupport::makeTempDir("quillmar-unique-");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::wstring dir() const { return fs::path(m_dir).wstring(); }
    std::size_t entryCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    std::string m_dir;
};

TEST_F(UniqueTempFileTest, CreatesAnEmptyFileNamedFromThePrefixAndAHexNumber) {
    const std::wstring path = platform::createUniqueTempFile(dir(), L"ftp_unq");
    ASSERT_FALSE(path.empty());
    const fs::path created(path);
    EXPECT_EQ(created.parent_path(), fs::path(m_dir));
    EXPECT_TRUE(isGeneratedName(created.filename().string(), "ftp"))
        << created.filename();
    ASSERT_TRUE(fs::is_regular_file(created));
    EXPECT_EQ(fs::file_size(created), 0u);
    EXPECT_EQ(platform::getLastError(), ERROR_SUCCESS);
}

TEST_F(UniqueTempFileTest, EveryCallReservesADifferentNameAndKeepsTheEarlierFiles) {
    // Earlier files hold data: a later call must never reuse or truncate one.
    std::set<std::wstring> names;
    for (int i = 0; i < 200; ++i) {
        const std::wstring path = platform::createUniqueTempFile(dir(), L"ftp_unq");
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(names.insert(path).second) << fs::path(path);
        std::ofstream(fs::path(path), std::ios::binary) << "kept";
    }
    EXPECT_EQ(entryCount(), names.size());
    for (const std::wstring& name : names)
        EXPECT_EQ(fs::file_size(fs::path(name)), 4u);
}

TEST_F(UniqueTempFileTest, FolderWithTrailingSeparatorsAndShortPrefix) {
    const std::wstring path = platform::createUniqueTempFile(dir() + L"//", L"a");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.find(L"//"), std::wstring::npos) << fs::path(path);
    EXPECT_TRUE(isGeneratedName(fs::path(path).filename().string(), "a"));
    EXPECT_TRUE(fs::exists(fs::path(path)));
}

TEST_F(UniqueTempFileTest, FailuresCreateNothingAndSetTheLastError) {
    std::ofstream(m_dir + "/plain-file") << "x";
    struct Case {
        const char* label;
        std::wstring directory;
        std::wstring prefix;
        DWORD error;
    };
    const Case cases[] = {
        {"empty folder", L"", L"ftp_unq", ERROR_PATH_NOT_FOUND},
        {"missing folder", dir() + L"/missing", L"ftp_unq", ERROR_PATH_NOT_FOUND},
        {"folder is a file", dir() + L"/plain-file", L"ftp_unq", ERROR_PATH_NOT_FOUND},
        {"separator in prefix", dir(), L"a/b", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        platform::setLastError(ERROR_SUCCESS);
        EXPECT_TRUE(platform::createUniqueTempFile(c.directory, c.prefix).empty());
        EXPECT_EQ(platform::getLastError(), c.error);
    }
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(UniqueTempFileTest, InAnOpenFolderTheNameAloneComesBack) {
    const int folder = ::open(m_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::wstring name;
    EXPECT_EQ(platform::createUniqueTempFileAt(folder, L"ftp_unq", name), 0);
    EXPECT_TRUE(isGeneratedName(fs::path(name).string(), "ftp")) << fs::path(name);
    EXPECT_TRUE(fs::is_regular_file(fs::path(m_dir) / fs::path(name)));
    std::wstring refused = L"untouched";
    EXPECT_EQ(platform::createUniqueTempFileAt(folder, std::wstring(L"a\0b", 3), refused), EINVAL);
    EXPECT_EQ(refused, L"untouched");
    ::close(folder);
    EXPECT_EQ(entryCount(), 1u);
}

} // namespace
