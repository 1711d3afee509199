#include "platform/Firewall.h"

#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::firewall;

class FirewallRecordTest : public testsupport::StateDirTest {
protected:
    // A fresh profile each time, so every read goes back to the stored record.
    std::unique_ptr<Profile> profile() {
        std::unique_ptr<Profile> p;
        EXPECT_EQ(Profile::current(p), kOk);
        return p;
    }

    std::unique_ptr<AuthorizedApplications> applications() {
        std::unique_ptr<AuthorizedApplications> apps;
        EXPECT_EQ(profile()->authorizedApplications(apps), kOk);
        return apps;
    }

    std::unique_ptr<OpenPorts> ports() {
        std::unique_ptr<OpenPorts> p;
        EXPECT_EQ(profile()->globallyOpenPorts(p), kOk);
        return p;
    }

    std::optional<AuthorizedApplication> lookUp(const std::wstring& path) {
        std::optional<AuthorizedApplication> entry;
        EXPECT_EQ(applications()->item(path, entry), kOk);
        return entry;
    }

    std::vector<std::wstring> applicationKeys() {
        platform::RegistryKeyPtr key;
        std::vector<std::wstring> names;
        if (platform::regOpenKey(HKEY_LOCAL_MACHINE, std::wstring(kRecordKey) + L"\\AuthorizedApplications",
                                 KEY_READ, key) == ERROR_SUCCESS)
            platform::regListSubKeys(key.get(), names);
        return names;
    }
};

TEST_F(FirewallRecordTest, RecordLivesInTheStateFolder) {
    profile();
    EXPECT_EQ(platform::registryFilePath(platform::RegistryRoot::LocalMachine).rfind(stateDir(), 0), 0u);
    platform::RegistryKeyPtr key;
    EXPECT_EQ(platform::regOpenKey(HKEY_LOCAL_MACHINE, kRecordKey, KEY_READ, key), ERROR_SUCCESS);
}

TEST_F(FirewallRecordTest, StateIsOnUntilSwitchedOff) {
    bool enabled = false;
    ASSERT_EQ(profile()->firewallEnabled(enabled), kOk);
    EXPECT_TRUE(enabled);

    ASSERT_EQ(profile()->setFirewallEnabled(false), kOk);
    ASSERT_EQ(profile()->firewallEnabled(enabled), kOk);
    EXPECT_FALSE(enabled);

    ASSERT_EQ(profile()->setFirewallEnabled(true), kOk);
    ASSERT_EQ(profile()->firewallEnabled(enabled), kOk);
    EXPECT_TRUE(enabled);
}

TEST_F(FirewallRecordTest, AddedApplicationReadsBackWithItsFields) {
    EXPECT_FALSE(lookUp(L"/opt/quillmar/QuillmarGUI"));

    ASSERT_EQ(applications()->add({L"/opt/quillmar/QuillmarGUI", L"Quillmar FTP Server", true,
                                   NET_FW_IP_VERSION_ANY, NET_FW_SCOPE_ALL}),
              kOk);
    const auto entry = lookUp(L"/opt/quillmar/QuillmarGUI");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->processImageFileName, L"/opt/quillmar/QuillmarGUI");
    EXPECT_EQ(entry->name, L"Quillmar FTP Server");
    EXPECT_TRUE(entry->enabled);
    EXPECT_EQ(entry->ipVersion, NET_FW_IP_VERSION_ANY);
    EXPECT_EQ(entry->scope, NET_FW_SCOPE_ALL);
}

TEST_F(FirewallRecordTest, PathsCompareExactlyAndTheSamePathIsReplacedInPlace) {
    ASSERT_EQ(applications()->add({L"/opt/App", L"upper", false, NET_FW_IP_VERSION_V4, NET_FW_SCOPE_LOCAL_SUBNET}),
              kOk);
    ASSERT_EQ(applications()->add({L"/opt/app", L"lower"}), kOk);
    EXPECT_EQ(applicationKeys().size(), 2u);
    EXPECT_FALSE(lookUp(L"/opt/APP"));

    auto upper = lookUp(L"/opt/App");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->name, L"upper");
    EXPECT_FALSE(upper->enabled);
    EXPECT_EQ(upper->ipVersion, NET_FW_IP_VERSION_V4);
    EXPECT_EQ(upper->scope, NET_FW_SCOPE_LOCAL_SUBNET);

    ASSERT_EQ(applications()->add({L"/opt/App", L"upper again"}), kOk);
    EXPECT_EQ(applicationKeys().size(), 2u);
    upper = lookUp(L"/opt/App");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->name, L"upper again");
    EXPECT_TRUE(upper->enabled);
    EXPECT_EQ(lookUp(L"/opt/app")->name, L"lower");
}

TEST_F(FirewallRecordTest, RemoveDeletesEveryEntryOfThePathAndReportsAMissingOne) {
    EXPECT_EQ(applications()->remove(L"/opt/none"), hresultFromWin32(ERROR_FILE_NOT_FOUND));

    ASSERT_EQ(applications()->add({L"/opt/a", L"a"}), kOk);
    ASSERT_EQ(applications()->add({L"/opt/b", L"b"}), kOk);
    // A second entry of the same path, as two processes adding at once leave it.
    platform::RegistryKeyPtr twin;
    ASSERT_EQ(platform::regCreateKey(HKEY_LOCAL_MACHINE, std::wstring(kRecordKey) + L"\\AuthorizedApplications\\77",
                                     KEY_ALL_ACCESS, twin),
              ERROR_SUCCESS);
    const std::wstring path = L"/opt/a";
    ASSERT_EQ(platform::regSetValue(twin.get(), L"ProcessImageFileName", REG_SZ, path.c_str(),
                                    (path.size() + 1) * sizeof(wchar_t)),
              ERROR_SUCCESS);

    ASSERT_EQ(applications()->remove(L"/opt/a"), kOk);
    EXPECT_FALSE(lookUp(L"/opt/a"));
    EXPECT_TRUE(lookUp(L"/opt/b"));
    EXPECT_EQ(applicationKeys(), std::vector<std::wstring>{L"2"});
    EXPECT_EQ(applications()->remove(L"/opt/a"), hresultFromWin32(ERROR_FILE_NOT_FOUND));

    // The freed number is taken again.
    ASSERT_EQ(applications()->add({L"/opt/c", L"c"}), kOk);
    EXPECT_EQ(applicationKeys(), (std::vector<std::wstring>{L"2", L"1"}));
}

TEST_F(FirewallRecordTest, UnusablePathsAndDamagedEntriesFail) {
    EXPECT_EQ(applications()->add({L"", L"empty"}), hresultFromWin32(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(applications()->add({std::wstring(L"/opt/a\0b", 8), L"zero"}), hresultFromWin32(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(applicationKeys().empty());

    ASSERT_EQ(applications()->add({L"/opt/a", L"a"}), kOk);
    platform::RegistryKeyPtr entry;
    ASSERT_EQ(platform::regOpenKey(HKEY_LOCAL_MACHINE, std::wstring(kRecordKey) + L"\\AuthorizedApplications\\1",
                                   KEY_ALL_ACCESS, entry),
              ERROR_SUCCESS);
    const std::wstring notANumber = L"yes";
    ASSERT_EQ(platform::regSetValue(entry.get(), L"Enabled", REG_SZ, notANumber.c_str(),
                                    (notANumber.size() + 1) * sizeof(wchar_t)),
              ERROR_SUCCESS);
    std::optional<AuthorizedApplication> found;
    EXPECT_EQ(applications()->item(L"/opt/a", found), hresultFromWin32(ERROR_INVALID_DATA));
    EXPECT_FALSE(found);
}

TEST_F(FirewallRecordTest, PortsAreAddedLookedUpAndRemoved) {
    std::optional<OpenPort> entry;
    ASSERT_EQ(ports()->item(21, NET_FW_IP_PROTOCOL_TCP, entry), kOk);
    EXPECT_FALSE(entry);

    ASSERT_EQ(ports()->add({21, NET_FW_IP_PROTOCOL_TCP, L"FTP"}), kOk);
    ASSERT_EQ(ports()->item(21, NET_FW_IP_PROTOCOL_TCP, entry), kOk);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, L"FTP");
    EXPECT_TRUE(entry->enabled);
    EXPECT_EQ(entry->ipVersion, NET_FW_IP_VERSION_ANY);
    ASSERT_EQ(ports()->item(21, NET_FW_IP_PROTOCOL_UDP, entry), kOk);
    EXPECT_FALSE(entry) << "the protocol is part of the entry's identity";

    EXPECT_EQ(ports()->remove(21, NET_FW_IP_PROTOCOL_UDP), hresultFromWin32(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(ports()->remove(21, NET_FW_IP_PROTOCOL_TCP), kOk);
    ASSERT_EQ(ports()->item(21, NET_FW_IP_PROTOCOL_TCP, entry), kOk);
    EXPECT_FALSE(entry);
}

TEST_F(FirewallRecordTest, PortsOutsideTheRangeOrWithOtherProtocolsAreRefused) {
    for (const OpenPort& bad :
         {OpenPort{0, NET_FW_IP_PROTOCOL_TCP, L"zero"}, OpenPort{65536, NET_FW_IP_PROTOCOL_TCP, L"big"},
          OpenPort{-1, NET_FW_IP_PROTOCOL_UDP, L"negative"}, OpenPort{21, 1, L"icmp"}})
        EXPECT_EQ(ports()->add(bad), hresultFromWin32(ERROR_INVALID_PARAMETER)) << bad.port;
    EXPECT_EQ(ports()->add({65535, NET_FW_IP_PROTOCOL_UDP, L"top"}), kOk);
}

TEST(FirewallResultTest, Win32CodesAreWrapped) {
    EXPECT_EQ(hresultFromWin32(ERROR_SUCCESS), kOk);
    EXPECT_EQ(static_cast<DWORD>(hresultFromWin32(ERROR_FILE_NOT_FOUND)), 0x80070002u);
    EXPECT_EQ(static_cast<DWORD>(hresultFromWin32(ERROR_ACCESS_DENIED)), 0x80070005u);
    EXPECT_LT(hresultFromWin32(ERROR_INVALID_PARAMETER), 0);
}

} // namespace
