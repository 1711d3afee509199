#include "shared/Common/OsInfo.h"

#include "platform/Registry.h"
#include "shared/Common/CharConvert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr wchar_t kKernelSeparator[] = L", kernel ";
constexpr wchar_t k64BitSuffix[] = L", 64-bit";
constexpr char kServerVariant[] = "server";
constexpr LONG kWorkstation = 0;
constexpr LONG kServer = 1;
constexpr LONG kArchitectureX86 = 0;
constexpr LONG kArchitectureX64 = 1;
constexpr LONG kArchitectureItanium = 2;
constexpr wchar_t kProductOptionsKey[] = L"System\\CurrentControlSet\\Control\\ProductOptions";
constexpr wchar_t kProductSuiteValue[] = L"ProductSuite";

// The os-release field, or empty.
std::string field(const platform::OsVersionInfo& version, const char* name) {
    const auto it = version.osRelease.find(name);
    return it == version.osRelease.end() ? std::string() : it->second;
}

// The entries of a REG_MULTI_SZ up to its first empty entry (or its end).
std::vector<std::wstring> multiStringEntries(const std::vector<std::uint8_t>& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    std::vector<std::wstring> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(L'\0', start), text.size());
        if (end == start)
            break;
        entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

} // namespace

COsInfo::COsInfo() {
    refresh();
    countProcessors();
}

bool COsInfo::refresh() {
    const auto [version, ok] = queryVersion();
    if (!ok)
        return false;
    platform::SystemInfo info;
    getNativeSystemInfo(info);
    describe(version, info);
    return true;
}

void COsInfo::describe(const platform::OsVersionInfo& version, const platform::SystemInfo& info) {
    majorVersion = static_cast<LONG>(version.majorVersion);
    minorVersion = static_cast<LONG>(version.minorVersion);
    buildNumber = static_cast<LONG>(version.buildNumber);
    processorCount = info.numberOfProcessors;
    processorArchitecture = info.processorArchitecture;
    systemId = 0;
    systemName = composeSystemName(version, info);
    productKind = productKindOf(version);
    architectureKind = architectureKindOf(info);
}

void COsInfo::countProcessors() {
    processorModel = convert::Utf8ToWide(platform::queryProcessorModel());
    const std::optional<platform::ProcessorTopology> topology = platform::queryProcessorTopology();
    if (!topology)
        return; // the counts stay 0: not known
    processorPackages = std::max<DWORD>(topology->packages, 1);
    processorCores = std::max<DWORD>(topology->cores, 1);
    logicalProcessors = topology->logicalProcessors;
}

const COsInfo& COsInfo::shared() {
    static const COsInfo info;
    return info;
}

bool COsInfo::isNT4OrLater() { return queryVersion().second; }
bool COsInfo::isXPOrLater() { return queryVersion().second; }
bool COsInfo::isVistaOrLater() { return queryVersion().second; }

void COsInfo::getNativeSystemInfo(platform::SystemInfo& info) { platform::getNativeSystemInfo(info); }

std::pair<platform::OsVersionInfo, bool> COsInfo::queryVersion() {
    platform::OsVersionInfo version;
    const bool ok = platform::getVersionInfo(version);
    return {std::move(version), ok};
}

std::wstring COsInfo::composeGenericName(const platform::OsVersionInfo& version) {
    return convert::Utf8ToWide(version.sysname) + kKernelSeparator + convert::Utf8ToWide(version.release);
}

std::wstring COsInfo::editionText(const platform::OsVersionInfo& version) {
    const std::string pretty = field(version, "PRETTY_NAME");
    if (!pretty.empty())
        return convert::Utf8ToWide(pretty);
    std::string text = field(version, "NAME");
    if (text.empty())
        return {};
    std::string number = field(version, "VERSION");
    if (number.empty())
        number = field(version, "VERSION_ID");
    if (!number.empty())
        text += " " + number;
    return convert::Utf8ToWide(text);
}

std::wstring COsInfo::composeSystemName(const platform::OsVersionInfo& version, const platform::SystemInfo& info) {
    std::wstring name = editionText(version);
    if (name.empty())
        name = composeGenericName(version);
    else
        name += kKernelSeparator + convert::Utf8ToWide(version.release);
    if (info.processorArchitecture == platform::PROCESSOR_ARCHITECTURE_AMD64)
        name += k64BitSuffix;
    return name;
}

LONG COsInfo::productKindOf(const platform::OsVersionInfo& version) {
    return field(version, "VARIANT_ID") == kServerVariant ? kServer : kWorkstation;
}

LONG COsInfo::architectureKindOf(const platform::SystemInfo& info) {
    switch (info.processorArchitecture) {
    case platform::PROCESSOR_ARCHITECTURE_AMD64:
        return kArchitectureX64;
    case platform::PROCESSOR_ARCHITECTURE_IA64:
        return kArchitectureItanium;
    default:
        return kArchitectureX86;
    }
}

bool COsInfo::hasSuite(WORD suiteMask, WORD suiteFlag) { return (suiteMask & suiteFlag) == suiteFlag; }

bool COsInfo::isProductSuiteInstalled(const std::wstring& suiteName) {
    platform::RegistryKeyPtr key;
    if (platform::regOpenKey(HKEY_LOCAL_MACHINE, kProductOptionsKey, KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (platform::regQueryValue(key.get(), kProductSuiteValue, type, data) != ERROR_SUCCESS || data.empty() ||
        type != REG_MULTI_SZ)
        return false;
    const std::vector<std::wstring> entries = multiStringEntries(data);
    return std::find(entries.begin(), entries.end(), suiteName) != entries.end();
}

unsigned COsInfo::countBits(std::uint64_t mask) { return static_cast<unsigned>(std::popcount(mask)); }
