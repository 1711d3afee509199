#include "shared/Common/Registry.h"

#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr wchar_t kOldSettings[] = L"Software\\Quillmar FTP Server\\Quillmar FTP Server";
constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Quillmar LLC\\Quillmar FTP Server";

class CRegistryTest : public testsupport::StateDirTest {};

std::wstring textOf(const std::vector<BYTE>& buffer) {
    std::wstring text(buffer.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), buffer.data(), text.size() * sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

TEST_F(CRegistryTest, ParsesKeyPathsIntoRootAndSubkey) {
    struct Case {
        std::wstring path;
        HKEY root;
        std::wstring subkey;
    };
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE\\Software\\Quillmar FTP Server\\Quillmar FTP Server", HKEY_LOCAL_MACHINE, kOldSettings},
        {L"HKEY_CURRENT_USER\\Software", HKEY_CURRENT_USER, L"Software"},
        {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER, L"unchanged"},
        {L"hkey_local_machine\\Software", nullptr, L"Software"},
        {L"HKEY_USERS\\x", nullptr, L"x"},
        {L"", nullptr, L"unchanged"},
    };
    for (const auto& c : cases) {
        std::wstring subkey = L"unchanged";
        EXPECT_EQ(CRegistry::parseKeyPath(c.path, subkey), c.root);
        EXPECT_EQ(subkey, c.subkey);
    }
    // A null root makes the open fail.
    CRegistry reg;
    EXPECT_EQ(reg.openKey(nullptr, L"Software", KEY_READ), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CRegistry::keyExists(L"hkey_local_machine\\Software"));
}

TEST_F(CRegistryTest, ValuesWrittenAreReadBackByANewObject) {
    {
        CRegistry writer;
        ASSERT_EQ(writer.createKey(HKEY_LOCAL_MACHINE, kOldSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
        EXPECT_EQ(writer.setString(L"Banner", L"Welcome \u00e0 Quillmar"), ERROR_SUCCESS);
        EXPECT_EQ(writer.setString(L"Empty", L""), ERROR_SUCCESS);
        EXPECT_EQ(writer.setDword(L"StartPASVPort", 11000u), ERROR_SUCCESS);
        EXPECT_EQ(writer.setDword(L"Negative", -5), ERROR_SUCCESS);
        writer.closeKey();
        const DWORD port = 13000;
        EXPECT_EQ(writer.writeValue(HKEY_LOCAL_MACHINE, kOldSettings, L"EndPASVPort", &port, sizeof port, REG_DWORD),
                  ERROR_SUCCESS);
        EXPECT_FALSE(writer.isOpen());
        EXPECT_EQ(writer.writeValue(HKEY_LOCAL_MACHINE, L"Software\\Missing", L"x", &port, sizeof port, REG_DWORD),
                  ERROR_FILE_NOT_FOUND);
    }

    CRegistry reader;
    ASSERT_EQ(reader.openKey(HKEY_LOCAL_MACHINE, kOldSettings, KEY_READ), ERROR_SUCCESS);
    std::vector<BYTE> buffer;
    ASSERT_EQ(reader.readString(L"Banner", buffer), ERROR_SUCCESS);
    EXPECT_EQ(textOf(buffer), L"Welcome \u00e0 Quillmar");
    EXPECT_EQ(reader.valueType(), REG_SZ);
    ASSERT_EQ(reader.readString(L"Empty", buffer), ERROR_SUCCESS);
    EXPECT_EQ(textOf(buffer), L"");

    DWORD value = 1;
    EXPECT_EQ(reader.readDword(L"StartPASVPort", value, 7), ERROR_SUCCESS);
    EXPECT_EQ(value, 11000u);
    EXPECT_EQ(reader.readDword(L"EndPASVPort", value, 7), ERROR_SUCCESS);
    EXPECT_EQ(value, 13000u);
    int signedValue = 0;
    EXPECT_EQ(reader.readDword(L"Negative", signedValue, 7), ERROR_SUCCESS);
    EXPECT_EQ(signedValue, -5);
    // Missing: the default and the status.
    EXPECT_EQ(reader.readDword(L"Missing", value, 7), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(reader.readDword(L"Missing", signedValue, -1), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(signedValue, -1);
    // Another type reads without error: a string gives 0, a double word its bytes.
    EXPECT_EQ(reader.readDword(L"Banner", value, 7), ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(reader.readString(L"StartPASVPort", buffer), ERROR_SUCCESS);
    EXPECT_EQ(buffer, (std::vector<BYTE>{0xF8, 0x2A, 0, 0}));
    EXPECT_EQ(reader.valueType(), REG_DWORD);
    EXPECT_EQ(reader.dword(), 11000u);
    reader.closeKey();
}

TEST_F(CRegistryTest, ExpandableTextIsExpandedAndKeepsItsType) {
    ::setenv("QUILLMAR_TEST_SYSTEMROOT", "/opt/sysroot", 1);
    CRegistry reg;
    ASSERT_EQ(reg.createKey(HKEY_CURRENT_USER, L"Software\\Q", KEY_ALL_ACCESS), ERROR_SUCCESS);
    const std::wstring raw = L"%QUILLMAR_TEST_SYSTEMROOT%\\x";
    ASSERT_EQ(reg.setValue(L"Path", raw.c_str(), (raw.size() + 1) * sizeof(wchar_t), REG_EXPAND_SZ), ERROR_SUCCESS);
    reg.closeKey();

    std::vector<BYTE> buffer;
    ASSERT_EQ(reg.readValue(HKEY_CURRENT_USER, L"Software\\Q", L"Path", buffer), ERROR_SUCCESS);
    EXPECT_EQ(textOf(buffer), L"/opt/sysroot\\x");
    EXPECT_EQ(buffer.size(), (std::wstring(L"/opt/sysroot\\x").size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(reg.valueType(), REG_EXPAND_SZ);
    EXPECT_FALSE(reg.isOpen()); // closed after a successful read
    // A failed read leaves the key open; a failed open leaves none.
    EXPECT_EQ(reg.readValue(HKEY_CURRENT_USER, L"Software\\Q", L"Missing", buffer), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(reg.isOpen());
    EXPECT_EQ(reg.readValue(HKEY_CURRENT_USER, L"Software\\None", L"Path", buffer), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(reg.isOpen());
    ::unsetenv("QUILLMAR_TEST_SYSTEMROOT");
}

TEST_F(CRegistryTest, StringBufferIsCutToItsCapacity) {
    CRegistry reg;
    ASSERT_EQ(reg.createKey(HKEY_LOCAL_MACHINE, kOldSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
    std::wstring longText;
    for (int i = 0; i < 30000; ++i)
        longText.push_back(static_cast<wchar_t>(L'a' + i % 26));
    ASSERT_EQ(reg.setString(L"Long", longText), ERROR_SUCCESS);

    std::vector<wchar_t> buffer(24576, L'#');
    EXPECT_EQ(reg.readStringBuffer(L"Long", buffer.data(), buffer.size(), L"default"), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer.data()), longText.substr(0, 24575));

    wchar_t small[4];
    EXPECT_EQ(reg.readStringBuffer(L"Missing", small, 4, L"default"), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(small, L"def");
    EXPECT_EQ(reg.readStringBuffer(L"Missing", small, 4, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(small, L"");
    reg.closeKey();
}

TEST_F(CRegistryTest, InstallerTokenAndSoapPassword) {
    CRegistry reg;
    ASSERT_EQ(reg.openKey(HKEY_LOCAL_MACHINE, kInstallKey, KEY_READ), ERROR_FILE_NOT_FOUND);
    std::wstring token = L"stale";
    EXPECT_NE(reg.readInstallerToken(token), ERROR_SUCCESS); // no key held
    EXPECT_EQ(token, L"");

    ASSERT_EQ(reg.createKey(HKEY_LOCAL_MACHINE, kInstallKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(reg.readInstallerToken(token), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(token, L"");
    ASSERT_EQ(reg.setString(L"InstallerToken", L"ABC-123"), ERROR_SUCCESS);
    EXPECT_EQ(reg.readInstallerToken(token), ERROR_SUCCESS);
    EXPECT_EQ(token, L"ABC-123");

    BYTE digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<BYTE>(0xA0 + i);
    const BYTE zeros[20] = {};
    BYTE out[20];
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(reg.readSOAPPassword(out, sizeof out, zeros, sizeof zeros), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(0, std::memcmp(out, zeros, sizeof out));
    ASSERT_EQ(reg.setSOAPPassword(digest, sizeof digest), ERROR_SUCCESS);
    EXPECT_EQ(reg.readSOAPPassword(out, sizeof out, zeros, sizeof zeros), ERROR_SUCCESS);
    EXPECT_EQ(0, std::memcmp(out, digest, sizeof out));
    EXPECT_EQ(reg.valueType(), REG_BINARY);
    BYTE shortBuffer[8] = {};
    EXPECT_EQ(reg.readSOAPPassword(shortBuffer, sizeof shortBuffer, zeros, sizeof zeros), ERROR_SUCCESS);
    EXPECT_EQ(0, std::memcmp(shortBuffer, digest, sizeof shortBuffer));
    reg.closeKey();
}

TEST_F(CRegistryTest, EnumerationsPrintAndAppendNames) {
    CRegistry reg;
    ASSERT_EQ(reg.createKey(HKEY_LOCAL_MACHINE, kOldSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(reg.setDword(L"a", 1u), ERROR_SUCCESS);
    ASSERT_EQ(reg.setDword(L"b", 2u), ERROR_SUCCESS);
    CRegistry sub;
    const std::wstring tooLong(255, L'k');
    for (const std::wstring& name : {std::wstring(L"Default"), tooLong, std::wstring(L"Listener 2")})
        ASSERT_EQ(sub.createKey(HKEY_LOCAL_MACHINE, std::wstring(kOldSettings) + L"\\" + name, KEY_READ), ERROR_SUCCESS);
    sub.closeKey();

    std::vector<std::wstring> names{L"kept"};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(reg.enumerateValues(names));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNumber of values: 2\n(1) a\n(2) b\n");
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"a", L"b"}));

    names.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(reg.enumerateSubKeys(names));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNumber of subkeys: 3\n(1) Default\n(3) Listener 2\n");
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Default", L"Listener 2"}));
    reg.closeKey();
    EXPECT_FALSE(reg.enumerateSubKeys(names)); // no key held
}

TEST_F(CRegistryTest, ConversionHelpersFindAndRemoveOldSettings) {
    const std::wstring machinePath = std::wstring(L"HKEY_LOCAL_MACHINE\\") + kOldSettings;
    EXPECT_FALSE(CRegistry::keyExists(machinePath));
    EXPECT_FALSE(CRegistry::hasAutoDetectPASV(machinePath));

    CRegistry reg;
    ASSERT_EQ(reg.createKey(HKEY_LOCAL_MACHINE, kOldSettings, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_TRUE(CRegistry::keyExists(machinePath));
    EXPECT_FALSE(CRegistry::hasAutoDetectPASV(machinePath));
    ASSERT_EQ(reg.setString(L"AutoDetectPASV", L"any type counts"), ERROR_SUCCESS);
    EXPECT_TRUE(CRegistry::hasAutoDetectPASV(machinePath));
    EXPECT_TRUE(reg.deleteAutoDetectPASV());
    EXPECT_FALSE(reg.deleteAutoDetectPASV());
    EXPECT_FALSE(CRegistry::hasAutoDetectPASV(machinePath));

    // The per-user product key goes with its whole tree; a plain subkey delete
    // refuses a key with subkeys.
    ASSERT_EQ(reg.createKey(HKEY_CURRENT_USER, std::wstring(kOldSettings) + L"\\Listeners\\1", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    ASSERT_EQ(reg.openKey(HKEY_CURRENT_USER, L"Software", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_FALSE(reg.deleteSubKey(L"Quillmar FTP Server"));
    EXPECT_TRUE(reg.deleteProductKey());
    EXPECT_FALSE(CRegistry::keyExists(L"HKEY_CURRENT_USER\\Software\\Quillmar FTP Server"));
    EXPECT_TRUE(CRegistry::keyExists(L"HKEY_CURRENT_USER\\Software"));
    EXPECT_FALSE(reg.deleteProductKey());
    ASSERT_EQ(reg.createKey(HKEY_CURRENT_USER, L"Software\\Leaf", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(reg.openKey(HKEY_CURRENT_USER, L"Software", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_TRUE(reg.deleteSubKey(L"leaf"));
    reg.closeKey();
}

TEST_F(CRegistryTest, CurrentUserValueNeedsAnExistingKey) {
    const DWORD value = 42;
    EXPECT_FALSE(CRegistry::keyExists(L"HKEY_CURRENT_USER\\Software\\Console"));
    CRegistry reg;
    EXPECT_FALSE(reg.writeCurrentUserValue(L"Software\\Console", L"Width", &value, sizeof value, REG_DWORD));
    ASSERT_EQ(reg.createKey(HKEY_CURRENT_USER, L"Software\\Console", KEY_READ), ERROR_SUCCESS);
    reg.closeKey();
    EXPECT_TRUE(reg.writeCurrentUserValue(L"Software\\Console", L"Width", &value, sizeof value, REG_DWORD));
    DWORD read = 0;
    ASSERT_EQ(reg.openKey(HKEY_CURRENT_USER, L"Software\\Console", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reg.readDword(L"Width", read, 0), ERROR_SUCCESS);
    EXPECT_EQ(read, 42u);
    // The machine's root is a separate store.
    EXPECT_FALSE(CRegistry::keyExists(L"HKEY_LOCAL_MACHINE\\Software\\Console"));
    EXPECT_EQ(CRegistry::errorText(ERROR_FILE_NOT_FOUND), L"The system cannot find the file specified.");
}

} // namespace
