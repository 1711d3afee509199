#include "shared/Common/Utility.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "tests/TestEnv.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logmanager.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The event's text as wide text.
using logtest::messageOf;

constexpr wchar_t kCompany[] = L"Quillmar LLC";
constexpr wchar_t kProduct[] = L"Quillmar FTP Server";

// A fresh temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/utiltest-XXXXXX";
        char* made = ::mkdtemp(pattern.data());
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = made;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

using testenv::ScopedEnv;

std::wstring programPath() {
    return convert::Utf8ToWide(fs::read_symlink("/proc/self/exe").string());
}

// Captures what the program logs during one test.
class LogCapture {
public:
    LogCapture() {
        log4cxx::LogManager::resetConfiguration();
        m_appender = std::make_shared<logtest::CapturingAppender>();
        log4cxx::Logger::getRootLogger()->addAppender(m_appender);
    }
    ~LogCapture() { log4cxx::LogManager::resetConfiguration(); }
    std::vector<log4cxx::spi::LoggingEventPtr> events() const { return m_appender->events(); }

private:
    std::shared_ptr<logtest::CapturingAppender> m_appender;
};

// ------------------------------------------------------------------ version

TEST(UtilityVersion, VersionInfoIsTheBuildsVersion) {
    CVersion version;
    ASSERT_TRUE(CUtility::getVersionInfo(version));
    EXPECT_EQ(version, CVersion(QUILLMAR_VERSION_MAJOR, QUILLMAR_VERSION_MINOR, QUILLMAR_VERSION_PATCH,
                                QUILLMAR_VERSION_BUILD));
    EXPECT_FALSE(version.isNull());
}

TEST(UtilityVersion, ResourceStrings) {
    CVersion version;
    ASSERT_TRUE(CUtility::getVersionInfo(version));
    EXPECT_EQ(CUtility::getVersionString(L"ProductVersion"), version.toString());
    EXPECT_EQ(CUtility::getVersionString(L"FileVersion"), version.toString());
    EXPECT_EQ(CUtility::getVersionString(L"ProductName"), kProduct);
    EXPECT_EQ(CUtility::getVersionString(L"CompanyName"), kCompany);
    EXPECT_FALSE(CUtility::getVersionString(L"LegalCopyright").empty());
    EXPECT_EQ(CUtility::getVersionString(L"SpecialBuild"), L"");
    EXPECT_EQ(CUtility::getVersionString(L"NoSuchValue"), L"");
    EXPECT_EQ(CUtility::getVersionString(std::wstring(2000, L'x')), L""); // query path too long
    // A dotted resource string has no commas and comes back unchanged.
    EXPECT_EQ(CUtility::getProductVersion(), version.toString());
}

TEST(UtilityVersion, ProductVersionFormatting) {
    struct Case {
        const wchar_t* resource;
        const wchar_t* note;
        const wchar_t* version;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"2024.2.0.0", L"", L"2024.2.0.0", L"2024.2.0.0"},
        {L"13, 0, 5, 0", L"", L"13.0.5.0", L"13.0.5"},
        {L"13, 0, 5, 1", L"", L"13.0.5.1", L"13.0.5.1"},
        {L"13, 0, 5, 2", L"Beta", L"13.0.5.2", L"13.0.5 Beta 2"},
        {L"13,0,5", L"", L"13.0.5", L"13.0.5"},
        {L"13, 0, 5", L"RC", L"13.0.5", L"13.0.5 RC"},
        {L" 13 ,\t0 ,5\r\n, 7 ", L"", L"13.0.5.7", L"13.0.5.7"},
        {L"13,,0,5", L"", L"13.0.5", L"13.0.5"},
        {L"13, 0", L"", L"13, 0", L"13, 0"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.resource));
        EXPECT_EQ(CUtility::formatProductVersion(c.resource), c.version);
        EXPECT_EQ(CUtility::formatProductVersionText(c.resource, c.note), c.text);
    }
}

TEST(UtilityVersion, DllVersionUnknownIsZero) {
    EXPECT_EQ(CUtility::getDllVersion(L"comctl32.dll"), 0u);         // does not load
    EXPECT_EQ(CUtility::getDllVersion(L"libz.so.1"), 0u);            // loads, no DllGetVersion
    EXPECT_EQ(CUtility::getDllVersion(L""), 0u);
}

// ------------------------------------------------------------------ paths

TEST(UtilityPaths, ExecutableDirectoryIsTheProgramsFolder) {
    std::wstring path, folder = L"unchanged";
    ASSERT_TRUE(CUtility::getExecutableDirectory(path, folder));
    EXPECT_EQ(path, programPath());
    EXPECT_EQ(folder, convert::Utf8ToWide(fs::path(convert::WideToUtf8(path)).parent_path().string()));
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + L"/");
}

class UtilityStateRoot : public ::testing::Test {
protected:
    TempDir m_root;
    ScopedEnv m_env{"QUILLMAR_PROGRAMDATA", m_root.path().string()};
};

TEST_F(UtilityStateRoot, ProgramPathsCreateTheDataFolderUnderTheStateRoot) {
    std::wstring path, folder = L"old", data = L"old";
    ASSERT_TRUE(CUtility::getProgramPaths(kCompany, kProduct, path, folder, data));
    const fs::path expected = m_root.path() / "Quillmar LLC" / "Quillmar FTP Server";
    EXPECT_EQ(data, convert::Utf8ToWide(expected.string()));
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(path, programPath());
    EXPECT_FALSE(folder.empty());

    // Again with the folder in place: same answer, nothing else made.
    std::wstring data2;
    ASSERT_TRUE(CUtility::getProgramPaths(kCompany, kProduct, path, folder, data2));
    EXPECT_EQ(data2, data);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(m_root.path()))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

TEST_F(UtilityStateRoot, LocalAppDataIsCreatedUnderTheStateRoot) {
    LogCapture log;
    const auto found = CUtility::findLocalAppDataPath(kCompany, kProduct);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, m_root.path() / "home" / "Quillmar LLC" / "Quillmar FTP Server");
    EXPECT_TRUE(fs::is_directory(*found));
    EXPECT_TRUE(log.events().empty());
}

TEST_F(UtilityStateRoot, LocalAppDataAlreadyThereIsReturnedAsItIs) {
    const fs::path existing = m_root.path() / "home" / "Quillmar LLC" / "Quillmar FTP Server";
    fs::create_directories(existing);
    const auto before = fs::last_write_time(existing.parent_path());
    LogCapture log;
    const auto found = CUtility::findLocalAppDataPath(kCompany, kProduct);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, existing);
    EXPECT_EQ(fs::last_write_time(existing.parent_path()), before);
    EXPECT_TRUE(log.events().empty());
}

TEST_F(UtilityStateRoot, LocalAppDataThatIsAFileIsStillReturned) {
    const fs::path company = m_root.path() / "home" / "Quillmar LLC";
    fs::create_directories(company);
    std::ofstream(company / "Quillmar FTP Server") << "x";
    const auto found = CUtility::findLocalAppDataPath(kCompany, kProduct);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::is_regular_file(*found));
}

TEST_F(UtilityStateRoot, LocalAppDataThatCannotBeMadeIsLoggedAndNothingReturned) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const fs::path home = m_root.path() / "home";
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    LogCapture log;
    const auto found = CUtility::findLocalAppDataPath(kCompany, kProduct);
    fs::permissions(home, fs::perms::owner_all);
    EXPECT_FALSE(found.has_value());
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->getLevel()->toInt(), log4cxx::Level::WARN_INT);
    const std::wstring expected = L"Unable to create directory path \"" +
                                  convert::Utf8ToWide((home / "Quillmar LLC" / "Quillmar FTP Server").string()) +
                                  L"\" : \"Access is denied.\"";
    EXPECT_EQ(messageOf(events[0]), expected);
}

TEST_F(UtilityStateRoot, LocalAppDataUnderAFileIsLoggedAndNothingReturned) {
    const fs::path company = m_root.path() / "home" / "Quillmar LLC";
    fs::create_directories(company.parent_path());
    std::ofstream(company) << "a file where the company folder belongs";
    LogCapture log;
    EXPECT_FALSE(CUtility::findLocalAppDataPath(kCompany, kProduct).has_value());
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    const std::wstring prefix =
        L"Unable to create directory path \"" + convert::Utf8ToWide((company / "Quillmar FTP Server").string()) + L"\" : \"";
    const std::wstring message = messageOf(events[0]);
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    EXPECT_EQ(message.back(), L'"');
    EXPECT_EQ(message.find(L"unspecified"), std::wstring::npos);
    EXPECT_TRUE(fs::is_regular_file(company));
}

TEST_F(UtilityStateRoot, LocalAppDataRootIsRefusedWhenItIsAFile) {
    std::ofstream(m_root.path() / "home") << "not a folder";
    LogCapture log;
    EXPECT_FALSE(CUtility::findLocalAppDataPath(kCompany, kProduct).has_value());
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(messageOf(events[0]),
              L"Unable to retrieve local app data folder \"The system cannot find the path specified.\"");
}

// ------------------------------------------------------------------ threads

std::string threadName(pthread_t thread) {
    char name[32] = {};
    pthread_getname_np(thread, name, sizeof name);
    return name;
}

TEST(UtilityThreads, NamesTheCallingThreadCutToFifteenBytes) {
    std::string seen;
    std::thread t([&] {
        CUtility::setThreadName(CUtility::getCurrentThreadId(), "A rather long thread name");
        seen = threadName(pthread_self());
    });
    t.join();
    EXPECT_EQ(seen, "A rather long t");
}

TEST(UtilityThreads, NamesAnotherThreadOfTheProcess) {
    std::mutex mutex; // guards the fields below
    std::condition_variable changed;
    DWORD id = 0;
    bool named = false;
    std::string seen;
    std::thread t([&] {
        std::unique_lock lock(mutex);
        id = CUtility::getCurrentThreadId();
        changed.notify_all();
        changed.wait(lock, [&] { return named; });
        seen = threadName(pthread_self());
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return id != 0; });
        CUtility::setThreadName(id, "worker");
        named = true;
    }
    changed.notify_all();
    t.join();
    EXPECT_EQ(seen, "worker");
    CUtility::setThreadName(id, nullptr); // harmless
    CUtility::setThreadName(0x7FFFFFF0u, "nobody"); // no such thread: ignored
}

// ------------------------------------------------------------------ identifiers

bool isUpperHex(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

TEST(UtilityGuid, RegistryFormat) {
    const std::wstring guid = CUtility::createGuidString();
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), L'{');
    EXPECT_EQ(guid.back(), L'}');
    for (std::size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(guid[i], L'-') << i;
        else
            EXPECT_TRUE(isUpperHex(guid[i])) << i;
    }
    EXPECT_EQ(guid[15], L'4'); // random (version 4) GUID
    EXPECT_NE(std::wstring(L"89AB").find(guid[20]), std::wstring::npos);
}

TEST(UtilityGuid, NoBraces) {
    const std::wstring guid = CUtility::createGuidStringNoBraces();
    ASSERT_EQ(guid.size(), 36u);
    EXPECT_EQ(guid.find_first_of(L"{}"), std::wstring::npos);
    EXPECT_EQ(guid[8], L'-');
    EXPECT_EQ(guid[23], L'-');
}

TEST(UtilityGuid, Base64UrlForms) {
    const std::wstring wide = CUtility::createGuidBase64Url();
    const std::string narrow = CUtility::createGuidBase64UrlUtf8();
    for (const std::wstring& text : {wide, convert::Utf8ToWide(narrow)}) {
        ASSERT_EQ(text.size(), 22u);
        for (wchar_t c : text)
            EXPECT_TRUE((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                        c == L'-' || c == L'_')
                << static_cast<int>(c);
    }
}

TEST(UtilityGuid, EveryCallGivesANewIdentifier) {
    std::set<std::wstring> braces, plain, url;
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        braces.insert(CUtility::createGuidString());
        plain.insert(CUtility::createGuidStringNoBraces());
        url.insert(CUtility::createGuidBase64Url());
    }
    EXPECT_EQ(braces.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(plain.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(url.size(), static_cast<std::size_t>(kCount));
}

} // namespace
