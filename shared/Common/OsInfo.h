#pragma once
// COsInfo: the facts about the system the program runs on, collected once
// when the record is built: the kernel's version numbers, a readable name of
// the system, the processor architecture and the numbers of processor
// packages, cores and logical processors. The server logs them at start and
// the update checks report the version numbers.
//
// What the members mean here:
// - systemName is the distribution's own description and the kernel release,
//   "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64", followed by
//   ", 64-bit" on x86-64. Without an os-release it is the generic name,
//   "Linux, kernel 6.1.0-18-amd64".
// - majorVersion, minorVersion and buildNumber are the kernel release's three
//   numbers (6, 1, 0 for "6.1.0-18-amd64").
// - systemId stays 0: the identifiers number Windows releases and this is
//   none of them (a caller that tests for one gets "not that system").
// - productKind is 1 (server) when os-release's VARIANT_ID is "server",
//   else 0 (workstation); there are no domain controllers.
// - processorCount is the number of processors online; processorArchitecture
//   the code of uname's hardware name (platform/SystemInfo.h).
// - processorPackages, processorCores and logicalProcessors come from the
//   kernel's topology (platform/SystemInfo.h); all 0 when it cannot be read.
// - processorModel is the processor's model name from /proc/cpuinfo, empty
//   when the kernel names none.
//
// After construction the record is only read, so any number of threads may
// read it. Nothing throws; a 0 or empty member means the fact is not known.

#include "platform/OsRelease.h"
#include "platform/SystemInfo.h"
#include "platform/Win32Types.h"

#include <cstdint>
#include <string>
#include <utility>

class COsInfo {
public:
    LONG systemId = 0;
    std::wstring systemName;
    DWORD processorPackages = 0;
    DWORD logicalProcessors = 0;
    DWORD processorCores = 0;
    LONG productKind = 0;      // 0 workstation or unknown, 1 server, 2 domain controller
    LONG architectureKind = 0; // 0 x86 or any other, 1 x64, 2 Itanium
    LONG buildNumber = 0;
    LONG minorVersion = 0;
    LONG majorVersion = 0;
    DWORD processorCount = 0;
    WORD processorArchitecture = 0;
    std::wstring processorModel;

    // Collects every fact: the version and system information (left 0 and
    // empty when the version cannot be queried) and, in any case, the
    // processor counts and model name.
    COsInfo();

    // Queries the version and system information again and rebuilds every
    // member but the processor counts and model name. False, with nothing
    // changed, when the version cannot be queried.
    bool refresh();

    LONG getProductKind() const { return productKind; }
    LONG getArchitectureKind() const { return architectureKind; }

    // The record the server and the console share: built on the first call
    // (once, whichever thread comes first) and kept until the process ends.
    static const COsInfo& shared();

    // Whether the system offers what the Windows versions 4.0, 5.1 and 6.0
    // brought (processor topology, the firewall record): every kernel this
    // program runs on does, so the answer is whether the version can be
    // queried at all.
    static bool isNT4OrLater();
    static bool isXPOrLater();
    static bool isVistaOrLater();

    // The system-information record, zeroed and then filled.
    static void getNativeSystemInfo(platform::SystemInfo& info);
    // The version record and whether the query succeeded.
    static std::pair<platform::OsVersionInfo, bool> queryVersion();

    // "<kernel name>, kernel <release>".
    static std::wstring composeGenericName(const platform::OsVersionInfo& version);
    // The distribution's description: PRETTY_NAME, else NAME followed by
    // VERSION (or VERSION_ID) after a blank, else empty.
    static std::wstring editionText(const platform::OsVersionInfo& version);
    // systemName of the two records: the edition text and ", kernel " and the
    // release, else the generic name; ", 64-bit" added for x86-64.
    static std::wstring composeSystemName(const platform::OsVersionInfo& version, const platform::SystemInfo& info);
    static LONG productKindOf(const platform::OsVersionInfo& version);
    // 0 for x86 (code 0), 1 for x64 (9), 2 for Itanium (6), 0 for any other.
    static LONG architectureKindOf(const platform::SystemInfo& info);

    // Every bit of the flag is set in the mask.
    static bool hasSuite(WORD suiteMask, WORD suiteFlag);
    // Whether the REG_MULTI_SZ "ProductSuite" of HKEY_LOCAL_MACHINE
    // "System\CurrentControlSet\Control\ProductOptions" holds the suite name
    // exactly (case-sensitive); false when the key or value is missing,
    // empty or of another type.
    static bool isProductSuiteInstalled(const std::wstring& suiteName);
    static unsigned countBits(std::uint64_t mask);

private:
    void describe(const platform::OsVersionInfo& version, const platform::SystemInfo& info);
    void countProcessors();
};
