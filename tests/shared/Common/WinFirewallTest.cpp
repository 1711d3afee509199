#include "shared/Common/WinFirewall.h"

#include "platform/Registry.h"
#include "shared/Common/Registry.h"
#include "shared/Common/xlogger.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

constexpr wchar_t kRecordKey[] = L"SOFTWARE\\Quillmar LLC\\Quillmar FTP Server\\Firewall";
constexpr wchar_t kApplicationsKey[] =
    L"SOFTWARE\\Quillmar LLC\\Quillmar FTP Server\\Firewall\\AuthorizedApplications";
constexpr wchar_t kProgram[] = L"/opt/quillmar/QuillmarGUI";
constexpr long kFileNotFound = static_cast<long>(static_cast<HRESULT>(0x80070002u));
constexpr long kInvalidData = static_cast<long>(static_cast<HRESULT>(0x8007000Du));
constexpr long kInvalidPointer = static_cast<long>(static_cast<HRESULT>(0x80004003u));

constexpr int kTrace = log4cxx::Level::TRACE_INT;
constexpr int kInfo = log4cxx::Level::INFO_INT;

class WinFirewallTest : public testsupport::StateDirTest {
protected:
    void SetUp() override {
        StateDirTest::SetUp();
        ASSERT_EQ(m_firewall.WindowsFirewallInitialize(), 0);
    }

    // The numbered entries of the record, read through a registry object of
    // their own.
    std::vector<std::wstring> entryKeys() {
        CRegistry registry;
        std::vector<std::wstring> names;
        if (registry.openKey(HKEY_LOCAL_MACHINE, kApplicationsKey, KEY_READ) == ERROR_SUCCESS)
            registry.enumerateSubKeys(names);
        return names;
    }

    std::wstring readText(const std::wstring& key, const std::wstring& name) {
        CRegistry registry;
        wchar_t buffer[512];
        EXPECT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, key, KEY_READ), ERROR_SUCCESS) << key;
        EXPECT_EQ(registry.readStringBuffer(name, buffer, std::size(buffer), L""), ERROR_SUCCESS) << name;
        return buffer;
    }

    std::optional<DWORD> readNumber(const std::wstring& key, const std::wstring& name) {
        CRegistry registry;
        DWORD value = 0;
        if (registry.openKey(HKEY_LOCAL_MACHINE, key, KEY_READ) != ERROR_SUCCESS ||
            registry.readDword(name, value, 0) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

    void writeNumber(const std::wstring& key, const std::wstring& name, DWORD value) {
        CRegistry registry;
        ASSERT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, key, KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(registry.setDword(name, value), ERROR_SUCCESS);
    }

    BOOL appIsEnabled(CWinFirewall& firewall, const std::wstring& path) {
        BOOL enabled = -1;
        EXPECT_EQ(firewall.WindowsFirewallAppIsEnabled(path, &enabled), 0);
        return enabled;
    }

    CWinFirewall m_firewall;
};

TEST_F(WinFirewallTest, AddedApplicationIsRecordedAndLoggedAsNoFilterChange) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    ASSERT_EQ(m_firewall.WindowsFirewallAddApp(kProgram, L"Quillmar FTP Server"), 0);

    const auto keys = entryKeys();
    ASSERT_EQ(keys.size(), 1u);
    const std::wstring entry = std::wstring(kApplicationsKey) + L"\\" + keys.front();
    EXPECT_EQ(readText(entry, L"ProcessImageFileName"), kProgram);
    EXPECT_EQ(readText(entry, L"Name"), L"Quillmar FTP Server");
    EXPECT_EQ(readNumber(entry, L"Enabled"), 1u);
    EXPECT_EQ(readNumber(entry, L"IpVersion"), 2u);
    EXPECT_EQ(readNumber(entry, L"Scope"), 0u);

    CWinFirewall other;
    ASSERT_EQ(other.WindowsFirewallInitialize(), 0);
    EXPECT_EQ(appIsEnabled(other, kProgram), 1);

    const auto info = log.texts(kInfo);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info.front().find(kProgram), std::wstring::npos) << info.front().c_str();
    EXPECT_NE(info.front().find(L"no packet filter was changed"), std::wstring::npos) << info.front().c_str();
    const auto trace = log.texts(kTrace);
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        L"WindowsFirewallAddApp - Authorized application '/opt/quillmar/QuillmarGUI' is now enabled in "
                        L"the firewall"),
              trace.end());
    EXPECT_TRUE(m_firewall.getLastErrorText().empty());
}

TEST_F(WinFirewallTest, AddingAnEnabledApplicationAgainChangesNothing) {
    ASSERT_EQ(m_firewall.WindowsFirewallAddApp(kProgram, L"first"), 0);
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    ASSERT_EQ(m_firewall.WindowsFirewallAddApp(kProgram, L"second"), 0);

    EXPECT_EQ(entryKeys().size(), 1u);
    EXPECT_EQ(readText(std::wstring(kApplicationsKey) + L"\\" + entryKeys().front(), L"Name"), L"first");
    EXPECT_TRUE(log.texts(kInfo).empty());
    const auto trace = log.texts(kTrace);
    EXPECT_EQ(trace.back(),
              L"WindowsFirewallAddApp - Authorized application '/opt/quillmar/QuillmarGUI' is already enabled in the "
              L"firewall");
}

TEST_F(WinFirewallTest, DisabledEntryIsReplacedByAnEnabledOne) {
    ASSERT_EQ(m_firewall.WindowsFirewallAddApp(kProgram, L"old"), 0);
    const std::wstring entry = std::wstring(kApplicationsKey) + L"\\" + entryKeys().front();
    writeNumber(entry, L"Enabled", 0);
    EXPECT_EQ(appIsEnabled(m_firewall, kProgram), 0);

    ASSERT_EQ(m_firewall.WindowsFirewallAddApp(kProgram, L"new"), 0);
    EXPECT_EQ(entryKeys().size(), 1u);
    EXPECT_EQ(readNumber(entry, L"Enabled"), 1u);
    EXPECT_EQ(readText(entry, L"Name"), L"new");
    EXPECT_EQ(appIsEnabled(m_firewall, kProgram), 1);
}

TEST_F(WinFirewallTest, UnknownApplicationReadsAsDisabledWithoutAnError) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    EXPECT_EQ(appIsEnabled(m_firewall, L"/usr/bin/other"), 0);
    EXPECT_EQ(log.texts(kTrace),
              std::vector<std::wstring>{
                  L"WindowsFirewallAppIsEnabled - Authorized application '/usr/bin/other' is disabled in the firewall"});
    EXPECT_TRUE(m_firewall.getLastErrorText().empty());
}

TEST_F(WinFirewallTest, RemovedApplicationIsDeletedAndASecondRemovalFails) {
    ASSERT_EQ(m_firewall.WindowsFirewallAddApp(kProgram, L"Quillmar FTP Server"), 0);
    ASSERT_EQ(m_firewall.WindowsFirewallAddApp(L"/usr/bin/keep", L"keep"), 0);
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    ASSERT_EQ(m_firewall.WindowsFirewallRemoveApp(kProgram), 0);

    const auto keys = entryKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(readText(std::wstring(kApplicationsKey) + L"\\" + keys.front(), L"ProcessImageFileName"),
              L"/usr/bin/keep");
    CWinFirewall other;
    ASSERT_EQ(other.WindowsFirewallInitialize(), 0);
    EXPECT_EQ(appIsEnabled(other, kProgram), 0);
    const auto info = log.texts(kInfo);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info.front().find(kProgram), std::wstring::npos);
    EXPECT_NE(info.front().find(L"no packet filter was changed"), std::wstring::npos);

    EXPECT_EQ(m_firewall.WindowsFirewallRemoveApp(kProgram), kFileNotFound);
    EXPECT_EQ(m_firewall.getLastErrorText(), L"The system cannot find the file specified.");
    EXPECT_EQ(log.texts(kTrace).back(), L"WindowsFirewallRemoveApp - Remove failed: " + m_firewall.getLastErrorText());
}

TEST_F(WinFirewallTest, SwitchingOnAnOnFirewallWritesNothing) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    BOOL on = -1;
    ASSERT_EQ(m_firewall.WindowsFirewallIsOn(&on), 0);
    EXPECT_EQ(on, 1) << "a record never switched is on";
    ASSERT_EQ(m_firewall.WindowsFirewallTurnOn(), 0);
    EXPECT_FALSE(readNumber(kRecordKey, L"FirewallEnabled")) << "nothing written";
    EXPECT_EQ(log.texts(kTrace), (std::vector<std::wstring>{L"The firewall is on", L"The firewall is on"}));
    EXPECT_TRUE(log.texts(kInfo).empty());
}

TEST_F(WinFirewallTest, SwitchingOffAndOnIsRecorded) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    ASSERT_EQ(m_firewall.WindowsFirewallTurnOff(), 0);
    EXPECT_EQ(readNumber(kRecordKey, L"FirewallEnabled"), 0u);
    BOOL on = -1;
    ASSERT_EQ(m_firewall.WindowsFirewallIsOn(&on), 0);
    EXPECT_EQ(on, 0);
    ASSERT_EQ(m_firewall.WindowsFirewallTurnOff(), 0);
    ASSERT_EQ(m_firewall.WindowsFirewallTurnOn(), 0);
    EXPECT_EQ(readNumber(kRecordKey, L"FirewallEnabled"), 1u);

    EXPECT_EQ(log.texts(kTrace), (std::vector<std::wstring>{L"The firewall is on", L"The firewall is now off",
                                                          L"The firewall is off", L"The firewall is off",
                                                          L"The firewall is off", L"The firewall is now on"}));
    const auto info = log.texts(kInfo);
    ASSERT_EQ(info.size(), 2u);
    for (const auto& line : info)
        EXPECT_NE(line.find(L"no packet filter was changed"), std::wstring::npos);
}

TEST_F(WinFirewallTest, FailedStateReadIsLoggedByBothOperations) {
    CRegistry registry;
    ASSERT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, kRecordKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(registry.setString(L"FirewallEnabled", L"yes"), ERROR_SUCCESS);

    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    EXPECT_EQ(m_firewall.WindowsFirewallTurnOn(), kInvalidData);
    const std::wstring text = m_firewall.getLastErrorText();
    EXPECT_EQ(text, L"The data is invalid.");
    EXPECT_EQ(log.texts(kTrace),
              (std::vector<std::wstring>{L"WindowsFirewallIsOn - get_FirewallEnabled failed: " + text,
                                         L"WindowsFirewallTurnOn - WindowsFirewallIsOn failed: " + text}));
}

TEST_F(WinFirewallTest, PortsAreOpenedOnceAndRemovedOnlyWhenEnabled) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    BOOL enabled = -1;
    ASSERT_EQ(m_firewall.WindowsFirewallPortIsEnabled(2121, NET_FW_IP_PROTOCOL_TCP, &enabled), 0);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(m_firewall.WindowsFirewallPortAdd(2121, NET_FW_IP_PROTOCOL_TCP, L"FTP"), 0);
    ASSERT_EQ(m_firewall.WindowsFirewallPortAdd(2121, NET_FW_IP_PROTOCOL_TCP, L"FTP again"), 0);
    const std::wstring portKey = std::wstring(kRecordKey) + L"\\GloballyOpenPorts\\2121:6";
    EXPECT_EQ(readText(portKey, L"Name"), L"FTP");
    EXPECT_EQ(readNumber(portKey, L"Port"), 2121u);
    ASSERT_EQ(m_firewall.WindowsFirewallPortIsEnabled(2121, NET_FW_IP_PROTOCOL_UDP, &enabled), 0);
    EXPECT_EQ(enabled, 0) << "another protocol is another port";

    auto trace = log.texts(kTrace);
    EXPECT_NE(std::find(trace.begin(), trace.end(), L"WindowsFirewallPortAdd - Port 2121 is now open in the firewall"),
              trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        L"WindowsFirewallPortAdd - This port is already present in the firewall"),
              trace.end());
    ASSERT_EQ(log.texts(kInfo).size(), 1u);
    EXPECT_NE(log.texts(kInfo).front().find(L"2121/TCP"), std::wstring::npos);

    // A listed but disabled port is left alone.
    writeNumber(portKey, L"Enabled", 0);
    ASSERT_EQ(m_firewall.WindowsFirewallPortRemove(2121, NET_FW_IP_PROTOCOL_TCP), 0);
    EXPECT_EQ(log.texts(kTrace).back(), L"WindowsFirewallPortRemove - this port is not present in the firewall");
    EXPECT_TRUE(readNumber(portKey, L"Port"));

    writeNumber(portKey, L"Enabled", 1);
    ASSERT_EQ(m_firewall.WindowsFirewallPortRemove(2121, NET_FW_IP_PROTOCOL_TCP), 0);
    EXPECT_EQ(log.texts(kTrace).back(), L"WindowsFirewallPortRemove - Port 2121 has been removed from the firewall");
    EXPECT_FALSE(readNumber(portKey, L"Port"));
    EXPECT_EQ(log.texts(kInfo).size(), 2u);
}

TEST_F(WinFirewallTest, RefusedPortKeepsTheErrorText) {
    EXPECT_EQ(m_firewall.WindowsFirewallPortAdd(70000, NET_FW_IP_PROTOCOL_TCP, L"too high"),
              static_cast<long>(static_cast<HRESULT>(0x80070057u)));
    EXPECT_EQ(m_firewall.getLastErrorText(), L"The parameter is incorrect.");
}

class WinFirewallUnboundTest : public testsupport::StateDirTest {};

TEST_F(WinFirewallUnboundTest, OperationsBeforeInitialisationFailWithoutTouchingTheRecord) {
    CWinFirewall firewall;
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    BOOL result = -1;
    EXPECT_EQ(firewall.WindowsFirewallIsOn(&result), kInvalidPointer);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(firewall.WindowsFirewallAddApp(kProgram, L"x"), kInvalidPointer);
    EXPECT_EQ(firewall.WindowsFirewallRemoveApp(kProgram), kInvalidPointer);
    EXPECT_EQ(firewall.WindowsFirewallPortRemove(21, NET_FW_IP_PROTOCOL_TCP), kInvalidPointer);
    EXPECT_EQ(firewall.WindowsFirewallTurnOff(), kInvalidPointer);
    EXPECT_EQ(firewall.getLastErrorText(), L"Invalid pointer");
    EXPECT_TRUE(log.texts(kInfo).empty());

    CRegistry registry;
    EXPECT_NE(registry.openKey(HKEY_LOCAL_MACHINE, kRecordKey, KEY_READ), ERROR_SUCCESS);

    ASSERT_EQ(firewall.WindowsFirewallInitialize(), 0);
    EXPECT_EQ(firewall.WindowsFirewallIsOn(nullptr), kInvalidPointer);
}

TEST_F(WinFirewallUnboundTest, FailedInitialisationHoldsNoProfile) {
    // The registry's folder cannot be made: a file stands where it belongs.
    std::ofstream(stateDir() + "/etc") << "not a folder";

    CWinFirewall firewall;
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    const long code = firewall.WindowsFirewallInitialize();
    EXPECT_LT(code, 0);
    EXPECT_FALSE(firewall.getLastErrorText().empty());
    const auto trace = log.texts(kTrace);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace.front(), L"WindowsFirewallInitialize - get_CurrentProfile failed: " + firewall.getLastErrorText());

    ::unlink((stateDir() + "/etc").c_str());
    BOOL on = -1;
    EXPECT_EQ(firewall.WindowsFirewallIsOn(&on), kInvalidPointer) << "no profile is held after a failure";
}

} // namespace
