#pragma once
// The small decisions the server object takes from its settings, kept apart
// from the server so each one can be checked on its own: how a settings
// text reads as a switch, which file extensions a list names, how often the
// update check runs, how many days a password has left, where the password
// mail points, how the processor is described in the log, which syslog
// settings are in force, and what applying a listener list changes.

#include "shared/Common/StringUtil.h"
#include "shared/Net/Interface.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CConfig;
class CDbConfig;

namespace serverrules {

// File extensions, ordered and found without regard to case.
using ExtensionSet = std::set<std::wstring, CaseInsensitiveLess>;

// One time unit of the server's periodic code: 100 ns.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
inline constexpr std::int64_t kSecondsPerDay = 86'400;

// "true" in any letter case; every other text (also "1") is false.
bool isTrueIgnoringCase(std::wstring_view text);

// A stored switch read as the service-installed and SOAP-access settings are
// read: an absent key, the empty text, "0" and "false" (exactly, lower case)
// are false; any other text is true, so "FALSE" counts as true.
bool isSwitchOnUnlessFalse(const std::wstring* text);

// The pieces of a comma-separated extension list: empty pieces are skipped,
// spaces stay part of a piece, leading and trailing "." are stripped; a
// piece made only of dots leaves nothing and is skipped too.
ExtensionSet parseExtensionList(std::wstring_view text);

// The period of the update check for a frequency text, in 100-ns units:
// "Daily", "Weekly" and "Monthly" (letter case counts); no period for any
// other text (the check then runs at every daily check).
std::optional<std::int64_t> updateCheckPeriod(std::wstring_view frequency);

// Whether an update check is due: enabled, and for a frequency with a period
// more than that period has passed since the last check (seconds since
// 1970). now is in 100-ns units since 1970.
bool isUpdateCheckDue(bool enabled, std::wstring_view frequency, std::int64_t lastCheckSeconds, std::int64_t nowTicks);

// Whole days (truncated toward zero) until a password changed at
// lastChangeSeconds expires under a lifetime of lifetimeDays, at nowSeconds.
std::int64_t passwordDaysLeft(std::int32_t lifetimeDays, std::int64_t lastChangeSeconds, std::int64_t nowSeconds);

// The site address of the password mail: the DNS name, else the account
// request site address; "https://" put in front when it has no "://".
// Empty when both are empty.
std::wstring siteAddressFor(const std::wstring& dnsName, const std::wstring& requestSiteUrl);

// The processor line of the start-up facts: the brand, " with " and the
// package count with " Processor"/" Processors"; ", N Core(s)" when the
// core count is known; " (N Thread(s))" when the logical count differs.
std::wstring formatProcessorLine(const std::wstring& brand, std::uint32_t packages, std::uint32_t cores,
                                 std::uint32_t logicalProcessors);

// The syslog output the settings ask for.
struct SyslogSettings {
    bool enabled = false;
    std::wstring host;
    std::wstring facility;
    std::int32_t threshold = 0;

    static SyslogSettings fromConfig(const CConfig& config);
    bool operator==(const SyslogSettings&) const = default;
};

// What applying a listener list does to the running listeners.
struct ListenerChanges {
    std::vector<CInterface> modify; // same id, address and port, other fields differ: the new record
    std::vector<CInterface> remove; // running, bound to one address, not in the new list: the running record
    std::vector<CInterface> add;    // new records (negative id)
};

// Listeners bound to all addresses ("0.0.0.0" or empty) are neither
// modified nor removed; a running listener is matched by address text, port
// and id.
ListenerChanges planListenerChanges(const std::vector<CInterface>& running, const std::vector<CInterface>& wanted);

// The report database settings of a configuration (the "report.db." keys,
// the password decrypted).
CDbConfig reportDatabaseSettings(const CConfig& configuration);
// Equal when every text matches without regard to case and every number
// and switch matches.
bool sameDatabaseSettings(const CDbConfig& first, const CDbConfig& second);

// What the account check does with one account the user store reported.
struct AccountCheckAction {
    bool logoff = false;         // end the user's sessions
    const wchar_t* event = L"";  // the system event to raise
    std::int32_t eventKind = 0;
    bool mail = false;           // send the password expiry mail
    std::int64_t daysLeft = 0;   // of the password (expiry reports only)
    bool expired = false;        // the password has expired
};
// status 0 or 1: the account was disabled now; status 2: its password comes
// within the notice period. Only a disabled account or a password that has
// expired ends the user's sessions. mailing says whether mail goes out at
// all (notice on, mail service running, a password lifetime set).
AccountCheckAction decideAccountCheckAction(std::int32_t status, std::int64_t passwordChangedAt,
                                            std::int32_t lifetimeDays, std::int64_t nowSeconds, bool mailing,
                                            bool hasEmailAddress);

// Smallest Diffie-Hellman parameter size the server accepts.
inline constexpr std::int32_t kMinimumDhParamBits = 2048;
std::int32_t effectiveDhParamBits(std::int32_t configured);

// The root logger level index of "log.logger.root.level" (0 DEBUG .. 4
// FATAL); no value for any other number.
std::optional<int> rootLogLevelIndex(std::int32_t configured);

} // namespace serverrules
