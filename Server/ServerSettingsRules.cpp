#include "Server/ServerSettingsRules.h"

#include "shared/Common/Config.h"
#include "shared/Common/DbConfig.h"
#include "shared/Common/QuillmarConfig.h"

#include <algorithm>
#include <cwctype>

namespace serverrules {

namespace {

constexpr std::wstring_view kAllAddresses = L"0.0.0.0";

bool isBoundToAllAddresses(const CInterface& listener) {
    return listener.ipAddress.empty() || listener.ipAddress == kAllAddresses;
}

// Appends " <word>" and "s" when count is 2 or more.
void appendCounted(std::wstring& line, std::uint32_t count, const wchar_t* word) {
    line += std::to_wstring(count);
    line += L' ';
    line += word;
    if (count >= 2)
        line += L's';
}

} // namespace

bool isTrueIgnoringCase(std::wstring_view text) {
    constexpr std::wstring_view kTrue = L"true";
    if (text.size() != kTrue.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(kTrue[i]))
            return false;
    }
    return true;
}

bool isSwitchOnUnlessFalse(const std::wstring* text) {
    return text != nullptr && !text->empty() && *text != L"0" && *text != L"false";
}

ExtensionSet parseExtensionList(std::wstring_view text) {
    ExtensionSet extensions;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(L',', start), text.size());
        std::wstring_view piece = text.substr(start, comma - start);
        const std::size_t first = piece.find_first_not_of(L'.');
        if (first != std::wstring_view::npos) {
            const std::size_t last = piece.find_last_not_of(L'.');
            extensions.emplace(piece.substr(first, last - first + 1));
        }
        start = comma + 1;
    }
    return extensions;
}

std::optional<std::int64_t> updateCheckPeriod(std::wstring_view frequency) {
    if (frequency == L"Daily")
        return kTicksPerDay;
    if (frequency == L"Weekly")
        return 7 * kTicksPerDay;
    if (frequency == L"Monthly")
        return 30 * kTicksPerDay;
    return std::nullopt;
}

bool isUpdateCheckDue(bool enabled, std::wstring_view frequency, std::int64_t lastCheckSeconds, std::int64_t nowTicks) {
    if (!enabled)
        return false;
    const std::optional<std::int64_t> period = updateCheckPeriod(frequency);
    return !period || nowTicks - lastCheckSeconds * kTicksPerSecond > *period;
}

std::int64_t passwordDaysLeft(std::int32_t lifetimeDays, std::int64_t lastChangeSeconds, std::int64_t nowSeconds) {
    const std::int64_t secondsLeft = std::int64_t{lifetimeDays} * kSecondsPerDay + lastChangeSeconds - nowSeconds;
    return secondsLeft / kSecondsPerDay; // C++ division truncates toward zero
}

std::wstring siteAddressFor(const std::wstring& dnsName, const std::wstring& requestSiteUrl) {
    std::wstring site = dnsName.empty() ? requestSiteUrl : dnsName;
    if (!site.empty() && site.find(L"://") == std::wstring::npos)
        site = L"https://" + site;
    return site;
}

std::wstring formatProcessorLine(const std::wstring& brand, std::uint32_t packages, std::uint32_t cores,
                                 std::uint32_t logicalProcessors) {
    std::wstring line = brand + L" with ";
    appendCounted(line, packages, L"Processor");
    if (cores != 0) {
        line += L", ";
        appendCounted(line, cores, L"Core");
    }
    if (logicalProcessors != cores) {
        line += L" (";
        appendCounted(line, logicalProcessors, L"Thread");
        line += L')';
    }
    return line;
}

SyslogSettings SyslogSettings::fromConfig(const CConfig& config) {
    SyslogSettings settings;
    settings.enabled = config.getBool(L"log.logger.syslog.enable");
    settings.host = config.getString(L"log.logger.syslog.host");
    settings.facility = config.getString(L"log.logger.syslog.facility");
    settings.threshold = config.getInt(L"log.logger.syslog.threshold");
    return settings;
}

ListenerChanges planListenerChanges(const std::vector<CInterface>& running, const std::vector<CInterface>& wanted) {
    ListenerChanges changes;
    for (const CInterface& current : running) {
        if (isBoundToAllAddresses(current))
            continue;
        const auto match = std::find_if(wanted.begin(), wanted.end(), [&current](const CInterface& candidate) {
            return candidate.ipAddress == current.ipAddress && candidate.options.port == current.options.port &&
                   candidate.id == current.id;
        });
        if (match == wanted.end())
            changes.remove.push_back(current);
        else if (!(*match == current))
            changes.modify.push_back(*match);
    }
    for (const CInterface& candidate : wanted) {
        if (candidate.id < 0)
            changes.add.push_back(candidate);
    }
    return changes;
}

CDbConfig reportDatabaseSettings(const CConfig& configuration) {
    CQuillmarConfig copy(false);
    for (const auto& [key, value] : configuration.getValues())
        copy.setString(key, value);
    CDbConfig settings;
    copy.getReportDatabaseSettings(settings);
    return settings;
}

bool sameDatabaseSettings(const CDbConfig& first, const CDbConfig& second) {
    return equalsIgnoreCase(first.driver.name, second.driver.name) && equalsIgnoreCase(first.server, second.server) &&
           first.port == second.port && equalsIgnoreCase(first.databaseName, second.databaseName) &&
           equalsIgnoreCase(first.databasePath, second.databasePath) &&
           equalsIgnoreCase(first.username, second.username) && equalsIgnoreCase(first.password, second.password) &&
           equalsIgnoreCase(first.sslCaFile, second.sslCaFile) && first.integratedSecurity == second.integratedSecurity &&
           first.version == second.version && first.encryptedConnection == second.encryptedConnection;
}

AccountCheckAction decideAccountCheckAction(std::int32_t status, std::int64_t passwordChangedAt,
                                            std::int32_t lifetimeDays, std::int64_t nowSeconds, bool mailing,
                                            bool hasEmailAddress) {
    constexpr std::int32_t kPasswordExpiring = 2;
    AccountCheckAction action;
    if (status != kPasswordExpiring) {
        action.logoff = true;
        action.event = L"User Account Disabled";
        action.eventKind = 4;
        return action;
    }
    action.daysLeft = passwordDaysLeft(lifetimeDays, passwordChangedAt, nowSeconds);
    action.expired = passwordChangedAt + std::int64_t{lifetimeDays} * kSecondsPerDay <= nowSeconds;
    action.logoff = action.expired;
    action.mail = mailing && hasEmailAddress;
    action.event = L"User Account Password Expiring";
    action.eventKind = 16;
    return action;
}

std::int32_t effectiveDhParamBits(std::int32_t configured) { return std::max(configured, kMinimumDhParamBits); }

std::optional<int> rootLogLevelIndex(std::int32_t configured) {
    if (configured < 0 || configured > 4)
        return std::nullopt;
    return static_cast<int>(configured);
}

} // namespace serverrules
