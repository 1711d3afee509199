#include "XmlSerializers/XmlSerializers/XmlFileBackup.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class XmlFileBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmar-backup-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path file(const std::string& name) const { return m_dir / name; }
    static std::wstring wide(const fs::path& path) { return convert::Utf8ToWide(path.string()); }

    static void write(const fs::path& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t countBackups() const
    {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(m_dir))
            count += entry.path().extension() == ".backup" ? 1 : 0;
        return count;
    }

    fs::path m_dir;
};

const std::wstring kWarnSettings = L"WARN The settings file exists but was unreadable - loading defaults";

} // namespace

TEST_F(XmlFileBackupTest, FirstBackupGetsNumberOne)
{
    const fs::path settings = file("settings.xml");
    write(settings, "<broken");
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());

    const auto [copied, name] = CXmlFileBackup(L"settings").backup(wide(settings));

    EXPECT_TRUE(copied);
    EXPECT_EQ(name, wide(settings) + L".1.backup");
    EXPECT_EQ(read(file("settings.xml.1.backup")), "<broken");
    EXPECT_EQ(read(settings), "<broken");
    EXPECT_EQ(log.formatted(), (std::vector<std::wstring>{
                               kWarnSettings,
                               L"INFO Backed up existing settings file to '" + name + L"'",
                           }));
}

TEST_F(XmlFileBackupTest, NextFreeNumberAndEarlierBackupsKept)
{
    const fs::path users = file("users.xml");
    write(users, "current");
    for (int n = 1; n <= 3; ++n)
        write(file("users.xml." + std::to_string(n) + ".backup"), "old " + std::to_string(n));

    const CXmlFileBackup backup(L"users");
    const auto first = backup.backup(wide(users));
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.second, wide(users) + L".4.backup");

    write(users, "newer");
    const auto second = backup.backup(wide(users));
    EXPECT_TRUE(second.first);
    EXPECT_EQ(second.second, wide(users) + L".5.backup");

    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(read(file("users.xml." + std::to_string(n) + ".backup")), "old " + std::to_string(n));
    EXPECT_EQ(read(file("users.xml.4.backup")), "current");
    EXPECT_EQ(read(file("users.xml.5.backup")), "newer");
}

TEST_F(XmlFileBackupTest, GapIsFilledFirst)
{
    const fs::path groups = file("groups.xml");
    write(groups, "g");
    write(file("groups.xml.2.backup"), "two");

    const auto [copied, name] = CXmlFileBackup(L"groups").backup(wide(groups));
    EXPECT_TRUE(copied);
    EXPECT_EQ(name, wide(groups) + L".1.backup");
    EXPECT_EQ(read(file("groups.xml.2.backup")), "two");
}

TEST_F(XmlFileBackupTest, AllNumbersTakenCopiesNothing)
{
    const fs::path users = file("users.xml");
    write(users, "current");
    for (int n = 1; n <= 100; ++n)
        write(file("users.xml." + std::to_string(n) + ".backup"), "old");
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());

    const auto [copied, name] = CXmlFileBackup(L"users").backup(wide(users));

    EXPECT_FALSE(copied);
    EXPECT_EQ(name, wide(users) + L".100.backup");
    EXPECT_FALSE(fs::exists(file("users.xml.101.backup")));
    EXPECT_EQ(countBackups(), 100u);
    EXPECT_EQ(read(file("users.xml.100.backup")), "old");
    EXPECT_EQ(log.formatted(), (std::vector<std::wstring>{
                               L"WARN The users file exists but was unreadable - loading defaults",
                               L"ERROR Tried 100 attempts to backup existing users file",
                           }));
}

TEST_F(XmlFileBackupTest, FailedCopyIsReportedAfterTheWarning)
{
    const fs::path missing = file("settings.xml");
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());

    const auto [copied, name] = CXmlFileBackup(L"settings").backup(wide(missing));

    EXPECT_FALSE(copied);
    EXPECT_EQ(name, wide(missing) + L".1.backup");
    EXPECT_EQ(countBackups(), 0u);
    EXPECT_EQ(log.formatted(), (std::vector<std::wstring>{
                               kWarnSettings,
                               L"ERROR Unable to backup existing settings file to '" + name + L"'",
                           }));
}

TEST_F(XmlFileBackupTest, FolderInPlaceOfBackupNameIsSkipped)
{
    const fs::path events = file("events.xml");
    write(events, "e");
    fs::create_directory(file("events.xml.1.backup"));

    const auto [copied, name] = CXmlFileBackup(L"events").backup(wide(events));
    EXPECT_TRUE(copied);
    EXPECT_EQ(name, wide(events) + L".2.backup");
}

TEST_F(XmlFileBackupTest, ConcurrentBackupsNeverShareAName)
{
    const fs::path settings = file("settings.xml");
    write(settings, "s");
    const CXmlFileBackup backup(L"settings");
    constexpr int kPerThread = 20;

    std::vector<std::pair<bool, std::wstring>> results[2];
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&backup, &settings, &result] {
            for (int i = 0; i < kPerThread; ++i)
                result.push_back(backup.backup(wide(settings)));
        });
    for (auto& thread : threads)
        thread.join();

    std::set<std::wstring> made;
    std::size_t successes = 0;
    for (const auto& result : results)
        for (const auto& [copied, name] : result)
            if (copied) {
                ++successes;
                EXPECT_TRUE(made.insert(name).second) << convert::WideToUtf8(name);
            }
    EXPECT_GE(successes, static_cast<std::size_t>(kPerThread));
    EXPECT_EQ(countBackups(), successes);
}
