#include "platform/Registry.h"

#include "tests/TestFiles.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::RegistryKeyPtr;

std::vector<std::uint8_t> wideBytes(const std::wstring& text) {
    std::vector<std::uint8_t> out((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(out.data(), text.c_str(), out.size());
    return out;
}

using testfiles::readFile;

using testfiles::writeFile;

class RegistryStoreTest : public testsupport::StateDirTest {
protected:
    RegistryKeyPtr create(const platform::RegistryKey& root, const std::wstring& path) {
        RegistryKeyPtr key;
        EXPECT_EQ(platform::regCreateKey(&root, path, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
        return key;
    }

    DWORD setDword(const platform::RegistryKey* key, const std::wstring& name, DWORD v) {
        return platform::regSetValue(key, name, REG_DWORD, &v, sizeof v);
    }

    // The REG_DWORD value, or an empty optional when it cannot be read.
    std::optional<DWORD> readDword(const platform::RegistryKey& root, const std::wstring& path,
                                   const std::wstring& name) {
        RegistryKeyPtr key;
        if (platform::regOpenKey(&root, path, KEY_READ, key) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0;
        std::vector<std::uint8_t> data;
        if (platform::regQueryValue(key.get(), name, type, data) != ERROR_SUCCESS || type != REG_DWORD ||
            data.size() != 4)
            return std::nullopt;
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        return v;
    }
};

TEST_F(RegistryStoreTest, EveryValueTypePersistsAndReadsBackFromDisk) {
    struct Case {
        std::wstring name;
        DWORD type;
        std::vector<std::uint8_t> data;
    };
    const std::vector<Case> cases = {
        {L"Text", REG_SZ, wideBytes(L"Gr\u00fc\u00dfe \u65e5\u672c \"quoted\" \\ back")},
        {L"Empty", REG_SZ, {}},
        {L"Expand", REG_EXPAND_SZ, wideBytes(L"%HOME%/x")},
        {L"Multi", REG_MULTI_SZ, wideBytes(std::wstring(L"one\0two\0", 8))},
        {L"Binary", REG_BINARY, {0x00, 0xFF, 0x10, 0x7F, 0x80}},
        {L"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {L"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xF8}},
        {L"OddDword", REG_DWORD, {1, 2}},
        {L"OddText", REG_SZ, {0x41, 0x00, 0x00}},
        {L"BadUnits", REG_SZ, {0x00, 0xD8, 0x00, 0x00}}, // a lone surrogate
        {L"", REG_SZ, wideBytes(L"default value")},
    };
    {
        auto key = create(platform::localMachineKey(), L"Software\\Quillmar LLC\\Quillmar FTP Server");
        ASSERT_TRUE(key);
        for (const auto& c : cases)
            ASSERT_EQ(platform::regSetValue(key.get(), c.name, c.type, c.data.data(), c.data.size()), ERROR_SUCCESS);
    }

    // A new open reads everything back from the file.
    RegistryKeyPtr key;
    ASSERT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"Software\\Quillmar LLC\\Quillmar FTP Server",
                                   KEY_READ, key),
              ERROR_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        DWORD type = 0;
        std::vector<std::uint8_t> data;
        ASSERT_EQ(platform::regQueryValue(key.get(), c.name, type, data), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    std::vector<std::wstring> names;
    ASSERT_EQ(platform::regListValues(key.get(), names), ERROR_SUCCESS);
    ASSERT_EQ(names.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(names[i], cases[i].name);

    // The file is the documented readable JSON.
    const auto doc = nlohmann::json::parse(readFile(platform::registryFilePath(platform::RegistryRoot::LocalMachine)));
    EXPECT_EQ(doc["format"], "quillmar-registry");
    const auto& server = doc["root"]["keys"][0]["keys"][0]["keys"][0];
    EXPECT_EQ(server["name"], "Quillmar FTP Server");
    EXPECT_EQ(server["values"][0]["text"], std::string("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \"quoted\" \\ back") + '\0');
    EXPECT_EQ(server["values"][5]["dword"], 0x12345678u);
}

TEST_F(RegistryStoreTest, NamesCompareWithoutRegardToCaseAndKeepTheirCase) {
    auto key = create(platform::localMachineKey(), L"Software\\Quillmar\\\u00c9t\u00e9");
    ASSERT_EQ(setDword(key.get(), L"AutoDetectPASV", 1), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), L"AUTODETECTPASV", 2), ERROR_SUCCESS); // same value

    EXPECT_EQ(readDword(platform::localMachineKey(), L"SOFTWARE\\quillmar\\\u00c9T\u00c9", L"autodetectpasv"), 2u);

    bool created = true;
    RegistryKeyPtr again;
    ASSERT_EQ(platform::regCreateKey(&platform::localMachineKey(), L"software\\QUILLMAR", KEY_READ, again, &created),
              ERROR_SUCCESS);
    EXPECT_FALSE(created);
    std::vector<std::wstring> names;
    ASSERT_EQ(platform::regListSubKeys(&platform::localMachineKey(), names), ERROR_SUCCESS);
    EXPECT_EQ(names, std::vector<std::wstring>{L"Software"});
    ASSERT_EQ(platform::regListValues(key.get(), names), ERROR_SUCCESS);
    EXPECT_EQ(names, std::vector<std::wstring>{L"AutoDetectPASV"});
}

TEST_F(RegistryStoreTest, ReportsWindowsErrorCodes) {
    auto key = create(platform::localMachineKey(), L"A\\B\\C");
    RegistryKeyPtr out;
    DWORD type = 0;
    std::vector<std::uint8_t> data;

    EXPECT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"A\\Missing", KEY_READ, out), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(out);
    EXPECT_EQ(platform::regQueryValue(key.get(), L"missing", type, data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(platform::regDeleteValue(key.get(), L"missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(platform::regOpenKey(nullptr, L"A", KEY_READ, out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(platform::regQueryValue(nullptr, L"x", type, data), ERROR_INVALID_HANDLE);
    EXPECT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"A\\\\B", KEY_READ, out), ERROR_BAD_PATHNAME);
    EXPECT_EQ(platform::regCreateKey(&platform::localMachineKey(), L"\\A", KEY_READ, out), ERROR_BAD_PATHNAME);
    EXPECT_EQ(platform::regCreateKey(&platform::localMachineKey(), std::wstring(256, L'k'), KEY_READ, out),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"A\\B\\", KEY_READ, out), ERROR_SUCCESS);

    // Rights of the open key.
    RegistryKeyPtr readOnly;
    ASSERT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"A\\B", KEY_READ, readOnly), ERROR_SUCCESS);
    EXPECT_EQ(setDword(readOnly.get(), L"v", 1), ERROR_ACCESS_DENIED);
    RegistryKeyPtr writeOnly;
    ASSERT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"A\\B", KEY_SET_VALUE, writeOnly), ERROR_SUCCESS);
    EXPECT_EQ(setDword(writeOnly.get(), L"v", 1), ERROR_SUCCESS);
    EXPECT_EQ(platform::regQueryValue(writeOnly.get(), L"v", type, data), ERROR_ACCESS_DENIED);

    // A key with subkeys is deleted only as a tree; the open handle then is stale.
    EXPECT_EQ(platform::regDeleteKey(&platform::localMachineKey(), L"A\\B"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::regDeleteKey(&platform::localMachineKey(), L"A\\B\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(platform::regDeleteTree(&platform::localMachineKey(), L"a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(platform::regQueryValue(readOnly.get(), L"v", type, data), ERROR_KEY_DELETED);
    EXPECT_EQ(setDword(key.get(), L"v", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(platform::regCreateKey(key.get(), L"D", KEY_READ, out), ERROR_KEY_DELETED);
    EXPECT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"A", KEY_READ, out), ERROR_SUCCESS);
    EXPECT_EQ(platform::regDeleteKey(&platform::localMachineKey(), L"A"), ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, RootsAreSeparatePrivateFiles) {
    auto machine = create(platform::localMachineKey(), L"Software\\P");
    auto user = create(platform::currentUserKey(), L"Software\\P");
    ASSERT_EQ(setDword(machine.get(), L"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(setDword(user.get(), L"v", 2), ERROR_SUCCESS);
    EXPECT_EQ(readDword(platform::localMachineKey(), L"Software\\P", L"v"), 1u);
    EXPECT_EQ(readDword(platform::currentUserKey(), L"Software\\P", L"v"), 2u);

    const std::string userFile = platform::registryFilePath(platform::RegistryRoot::CurrentUser);
    EXPECT_NE(userFile.find("/HKCU-" + std::to_string(::geteuid()) + ".json"), std::string::npos);
    EXPECT_EQ(userFile.rfind(stateDir(), 0), 0u);
    for (const auto& file : {userFile, platform::registryFilePath(platform::RegistryRoot::LocalMachine)}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

TEST_F(RegistryStoreTest, DamagedFileReadsAsEmptyAndIsKeptAsideOnTheNextChange) {
    const std::string deep(200000, '[');
    const std::string cases[] = {
        "",
        "not json at all",
        "{\"format\":\"quillmar-registry\",\"version\":1,\"root\":{\"name\":\"\",\"values\":[",
        "{\"format\":\"other\",\"version\":1,\"root\":{\"name\":\"\",\"values\":[],\"keys\":[]}}",
        "{\"format\":\"quillmar-registry\",\"version\":1,\"root\":{\"name\":\"\",\"values\":[{\"name\":\"v\","
        "\"type\":4,\"dword\":-1}],\"keys\":[]}}",
        "{\"format\":\"quillmar-registry\",\"version\":1,\"root\":{\"name\":\"\",\"values\":[],\"keys\":"
        "[{\"name\":\"a\",\"values\":[],\"keys\":[]},{\"name\":\"A\",\"values\":[],\"keys\":[]}]}}",
        "{\"format\":\"quillmar-registry\",\"version\":1,\"root\":{\"name\":\"\",\"values\":[{\"name\":\"v\","
        "\"type\":3,\"hex\":\"0g\"}],\"keys\":[]}}",
        std::string("{\"format\":\"quillmar-registry\",\"version\":1,\"root\":{\"name\":\"\xFF\"}}"),
        deep,
    };
    const std::string file = platform::registryFilePath(platform::RegistryRoot::LocalMachine);
    for (const auto& content : cases) {
        SCOPED_TRACE(content.substr(0, 60));
        create(platform::localMachineKey(), L"Seed"); // makes the folder
        writeFile(file, content);

        RegistryKeyPtr key;
        EXPECT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"Seed", KEY_READ, key), ERROR_FILE_NOT_FOUND);
        std::vector<std::wstring> names;
        EXPECT_EQ(platform::regListSubKeys(&platform::localMachineKey(), names), ERROR_SUCCESS);
        EXPECT_TRUE(names.empty());

        auto fresh = create(platform::localMachineKey(), L"Fresh");
        ASSERT_EQ(setDword(fresh.get(), L"v", 7), ERROR_SUCCESS);
        EXPECT_EQ(readDword(platform::localMachineKey(), L"Fresh", L"v"), 7u);
        EXPECT_EQ(readFile(file + ".corrupt"), content);
        ::unlink((file + ".corrupt").c_str());
        ASSERT_EQ(platform::regDeleteKey(&platform::localMachineKey(), L"Fresh"), ERROR_SUCCESS);
    }
}

// A writer killed at any moment leaves a readable file holding a state it
// had committed: every value it holds reads back whole.
TEST_F(RegistryStoreTest, WriterKilledMidWriteLeavesTheOldFileReadable) {
    {
        auto key = create(platform::localMachineKey(), L"Crash");
        ASSERT_EQ(setDword(key.get(), L"v0", 0), ERROR_SUCCESS);
    }
    const std::string file = platform::registryFilePath(platform::RegistryRoot::LocalMachine);
    // A temporary file left behind by an earlier crash changes nothing.
    writeFile(file + ".tmpABCDEF", "{\"format\":\"quillmar-reg");

    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RegistryKeyPtr key;
            if (platform::regOpenKey(&platform::localMachineKey(), L"Crash", KEY_ALL_ACCESS, key) != ERROR_SUCCESS)
                ::_exit(2);
            std::vector<std::uint8_t> filler(4096, 0x5A);
            for (DWORD i = 1;; ++i) {
                // A big value makes each write take long enough to be cut.
                platform::regSetValue(key.get(), L"filler", REG_BINARY, filler.data(), filler.size());
                DWORD v = i;
                platform::regSetValue(key.get(), L"v" + std::to_wstring(i), REG_DWORD, &v, sizeof v);
                filler.push_back(static_cast<std::uint8_t>(i));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 7));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        // The file parses and holds an unbroken run of values.
        ASSERT_NO_THROW(nlohmann::json::parse(readFile(file)));
        RegistryKeyPtr key;
        ASSERT_EQ(platform::regOpenKey(&platform::localMachineKey(), L"Crash", KEY_ALL_ACCESS, key), ERROR_SUCCESS);
        std::vector<std::wstring> names;
        ASSERT_EQ(platform::regListValues(key.get(), names), ERROR_SUCCESS);
        std::vector<DWORD> numbers;
        for (const auto& name : names) {
            if (name == L"filler")
                continue;
            const DWORD n = static_cast<DWORD>(std::stoul(name.substr(1)));
            EXPECT_EQ(readDword(platform::localMachineKey(), L"Crash", name), n);
            numbers.push_back(n);
        }
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], i);
        // The store stays writable after the crash (the lock died with the writer).
        ASSERT_EQ(setDword(key.get(), L"v0", 0), ERROR_SUCCESS);
        EXPECT_FALSE(std::filesystem::exists(file + ".tmpABCDEF")); // swept by the next writer
        ASSERT_EQ(platform::regDeleteTree(&platform::localMachineKey(), L"Crash"), ERROR_SUCCESS);
        auto fresh = create(platform::localMachineKey(), L"Crash");
        ASSERT_EQ(setDword(fresh.get(), L"v0", 0), ERROR_SUCCESS);
    }
}

// Writers in several processes and threads at once lose no change.
TEST_F(RegistryStoreTest, ConcurrentWritersOfManyProcessesLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kThreads = 2;
    constexpr int kValuesEach = 15;
    create(platform::currentUserKey(), L"Shared");

    auto writeMany = [](const std::wstring& prefix) {
        RegistryKeyPtr key;
        if (platform::regOpenKey(&platform::currentUserKey(), L"Shared", KEY_ALL_ACCESS, key) != ERROR_SUCCESS)
            return false;
        for (DWORD i = 0; i < kValuesEach; ++i)
            if (platform::regSetValue(key.get(), prefix + std::to_wstring(i), REG_DWORD, &i, sizeof i) != ERROR_SUCCESS)
                return false;
        return true;
    };

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(writeMany(L"p" + std::to_wstring(p) + L"_") ? 0 : 1);
        children.push_back(child);
    }
    std::vector<std::thread> threads;
    std::vector<int> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { ok[t] = writeMany(L"t" + std::to_wstring(t) + L"_"); });
    for (auto& thread : threads)
        thread.join();
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(ok[t]);

    RegistryKeyPtr key;
    ASSERT_EQ(platform::regOpenKey(&platform::currentUserKey(), L"Shared", KEY_READ, key), ERROR_SUCCESS);
    std::vector<std::wstring> names;
    ASSERT_EQ(platform::regListValues(key.get(), names), ERROR_SUCCESS);
    EXPECT_EQ(names.size(), static_cast<std::size_t>((kProcesses + kThreads) * kValuesEach));
}

} // namespace
