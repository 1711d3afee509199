#include "shared/Common/OsInfo.h"

#include "platform/Registry.h"
#include "tests/platform/StateDirFixture.h"

#include "tests/platform/CaseLabel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include <sys/utsname.h>

#include <cstring>
#include <thread>

namespace {

using testlabel::label;

platform::OsVersionInfo versionRecord(platform::OsReleaseFields fields, std::string release = "6.1.0-18-amd64") {
    platform::OsVersionInfo version;
    version.sysname = "Linux";
    version.release = std::move(release);
    version.machine = "x86_64";
    version.majorVersion = 6;
    version.minorVersion = 1;
    version.osRelease = std::move(fields);
    return version;
}

platform::SystemInfo systemInfo(WORD architecture) {
    platform::SystemInfo info;
    info.processorArchitecture = architecture;
    info.numberOfProcessors = 4;
    return info;
}

struct NameCase {
    platform::OsReleaseFields fields;
    WORD architecture;
    std::wstring name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    std::string text;
    for (const auto& [key, value] : c.fields)
        text += key + "=" + value + " ";
    *os << label(text + "architecture-" + std::to_string(c.architecture));
}

class SystemNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SystemNameTest, FromOsReleaseKernelAndArchitecture) {
    const NameCase& c = GetParam();
    EXPECT_EQ(COsInfo::composeSystemName(versionRecord(c.fields), systemInfo(c.architecture)), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SystemNameTest,
    ::testing::Values(
        NameCase{{{"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"}, {"NAME", "Debian GNU/Linux"}},
                 platform::PROCESSOR_ARCHITECTURE_AMD64,
                 L"Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64, 64-bit"},
        NameCase{{{"NAME", "Fedora Linux"}, {"VERSION", "39 (Server Edition)"}, {"VERSION_ID", "39"}},
                 platform::PROCESSOR_ARCHITECTURE_AMD64,
                 L"Fedora Linux 39 (Server Edition), kernel 6.1.0-18-amd64, 64-bit"},
        NameCase{{{"NAME", "Alpine Linux"}, {"VERSION_ID", "3.19.1"}}, platform::PROCESSOR_ARCHITECTURE_ARM64,
                 L"Alpine Linux 3.19.1, kernel 6.1.0-18-amd64"},
        NameCase{{{"NAME", "Gentoo"}, {"PRETTY_NAME", ""}}, platform::PROCESSOR_ARCHITECTURE_INTEL,
                 L"Gentoo, kernel 6.1.0-18-amd64"},
        NameCase{{{"VERSION_ID", "12"}}, platform::PROCESSOR_ARCHITECTURE_AMD64,
                 L"Linux, kernel 6.1.0-18-amd64, 64-bit"},
        NameCase{{}, platform::PROCESSOR_ARCHITECTURE_UNKNOWN, L"Linux, kernel 6.1.0-18-amd64"},
        NameCase{{{"PRETTY_NAME", "Syst\xC3\xA8me \xE2\x82\xAC"}}, platform::PROCESSOR_ARCHITECTURE_IA64,
                 L"Syst\u00E8me \u20AC, kernel 6.1.0-18-amd64"}));

TEST(OsInfoStaticTest, EditionAndGenericNameAlone) {
    EXPECT_EQ(COsInfo::editionText(versionRecord({{"PRETTY_NAME", "Ubuntu 22.04.4 LTS"}})), L"Ubuntu 22.04.4 LTS");
    EXPECT_EQ(COsInfo::editionText(versionRecord({})), L"");
    EXPECT_EQ(COsInfo::composeGenericName(versionRecord({}, "5.10.0-28-arm64")), L"Linux, kernel 5.10.0-28-arm64");
}

TEST(OsInfoStaticTest, ProductKindFromVariant) {
    EXPECT_EQ(COsInfo::productKindOf(versionRecord({{"VARIANT_ID", "server"}})), 1);
    EXPECT_EQ(COsInfo::productKindOf(versionRecord({{"VARIANT_ID", "workstation"}})), 0);
    EXPECT_EQ(COsInfo::productKindOf(versionRecord({{"VARIANT_ID", "Server"}})), 0) << "identifiers are lower-case";
    EXPECT_EQ(COsInfo::productKindOf(versionRecord({})), 0);
}

TEST(OsInfoStaticTest, ArchitectureKinds) {
    const std::pair<WORD, LONG> cases[] = {
        {platform::PROCESSOR_ARCHITECTURE_INTEL, 0}, {platform::PROCESSOR_ARCHITECTURE_AMD64, 1},
        {platform::PROCESSOR_ARCHITECTURE_IA64, 2},  {platform::PROCESSOR_ARCHITECTURE_ARM64, 0},
        {platform::PROCESSOR_ARCHITECTURE_ARM, 0},   {platform::PROCESSOR_ARCHITECTURE_UNKNOWN, 0}};
    for (const auto& [code, kind] : cases)
        EXPECT_EQ(COsInfo::architectureKindOf(systemInfo(code)), kind) << code;
}

TEST(OsInfoStaticTest, SuiteMasksAndBitCounts) {
    EXPECT_TRUE(COsInfo::hasSuite(0x0082, 0x0080));
    EXPECT_TRUE(COsInfo::hasSuite(0x0082, 0x0082));
    EXPECT_FALSE(COsInfo::hasSuite(0x0080, 0x0082)) << "every bit of the flag must be set";
    EXPECT_FALSE(COsInfo::hasSuite(0x0000, 0x4000));
    EXPECT_TRUE(COsInfo::hasSuite(0x0000, 0x0000));

    EXPECT_EQ(COsInfo::countBits(0), 0u);
    EXPECT_EQ(COsInfo::countBits(0x5), 2u);
    EXPECT_EQ(COsInfo::countBits(0xFFu), 8u);
    EXPECT_EQ(COsInfo::countBits(0x8000000000000001ull), 2u);
    EXPECT_EQ(COsInfo::countBits(~0ull), 64u);
}

class ProductSuiteTest : public testsupport::StateDirTest {
protected:
    void setSuite(DWORD type, const std::wstring& data) {
        platform::RegistryKeyPtr key;
        ASSERT_EQ(platform::regCreateKey(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\ProductOptions",
                                         KEY_ALL_ACCESS, key),
                  ERROR_SUCCESS);
        ASSERT_EQ(platform::regSetValue(key.get(), L"ProductSuite", type, data.data(), data.size() * sizeof(wchar_t)),
                  ERROR_SUCCESS);
    }
};

TEST_F(ProductSuiteTest, NamesInTheListMatchExactly) {
    EXPECT_FALSE(COsInfo::isProductSuiteInstalled(L"Terminal Server")) << "no key";

    setSuite(REG_MULTI_SZ, std::wstring(L"Terminal Server\0Small Business\0\0Hidden\0", 40));
    EXPECT_TRUE(COsInfo::isProductSuiteInstalled(L"Terminal Server"));
    EXPECT_TRUE(COsInfo::isProductSuiteInstalled(L"Small Business"));
    EXPECT_FALSE(COsInfo::isProductSuiteInstalled(L"terminal server"));
    EXPECT_FALSE(COsInfo::isProductSuiteInstalled(L"Hidden")) << "the list ends at its empty entry";
    EXPECT_FALSE(COsInfo::isProductSuiteInstalled(L""));
    EXPECT_FALSE(COsInfo::isProductSuiteInstalled(L"Terminal"));

    setSuite(REG_MULTI_SZ, std::wstring(L"Unterminated"));
    EXPECT_TRUE(COsInfo::isProductSuiteInstalled(L"Unterminated"));

    setSuite(REG_SZ, std::wstring(L"Terminal Server\0", 16));
    EXPECT_FALSE(COsInfo::isProductSuiteInstalled(L"Terminal Server")) << "not a list";

    setSuite(REG_MULTI_SZ, std::wstring());
    EXPECT_FALSE(COsInfo::isProductSuiteInstalled(L"Terminal Server")) << "empty value";
}

TEST(OsInfoMachineTest, RunningSystemIsDescribed) {
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);

    const COsInfo info;
    EXPECT_EQ(info.systemId, 0);
    EXPECT_FALSE(info.systemName.empty());
    const std::wstring kernel = L", kernel " + std::wstring(names.release, names.release + std::strlen(names.release));
    EXPECT_NE(info.systemName.find(kernel), std::wstring::npos) << info.systemName.c_str();
    EXPECT_FALSE(COsInfo::editionText(COsInfo::queryVersion().first).empty()) << "this machine has an os-release";
    EXPECT_GE(info.majorVersion, 2);
    EXPECT_GE(info.processorCount, 1u);
    EXPECT_GE(info.processorPackages, 1u);
    EXPECT_GE(info.processorCores, info.processorPackages);
    EXPECT_GE(info.logicalProcessors, info.processorCores);
    if (std::strcmp(names.machine, "x86_64") == 0) {
        EXPECT_EQ(info.getArchitectureKind(), 1);
        EXPECT_EQ(info.processorArchitecture, platform::PROCESSOR_ARCHITECTURE_AMD64);
        EXPECT_TRUE(info.systemName.ends_with(L", 64-bit"));
        EXPECT_FALSE(info.processorModel.empty());
    }
    EXPECT_TRUE(COsInfo::isNT4OrLater());
    EXPECT_TRUE(COsInfo::isXPOrLater());
    EXPECT_TRUE(COsInfo::isVistaOrLater());
}

TEST(OsInfoMachineTest, RefreshRebuildsTheDescriptionButNotTheCounts) {
    COsInfo info;
    const COsInfo original = info;
    info.systemName = L"changed";
    info.majorVersion = -1;
    info.processorCores = 12345;
    ASSERT_TRUE(info.refresh());
    EXPECT_EQ(info.systemName, original.systemName);
    EXPECT_EQ(info.majorVersion, original.majorVersion);
    EXPECT_EQ(info.processorCores, 12345u);
}

TEST(OsInfoMachineTest, SharedRecordIsBuiltOnceForAllThreads) {
    const COsInfo* fromThreads[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : fromThreads)
        threads.emplace_back([&slot] { slot = &COsInfo::shared(); });
    for (auto& t : threads)
        t.join();
    for (const COsInfo* p : fromThreads)
        EXPECT_EQ(p, &COsInfo::shared());
    EXPECT_FALSE(COsInfo::shared().systemName.empty());
}

} // namespace
