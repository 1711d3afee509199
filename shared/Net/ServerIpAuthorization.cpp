#include "shared/Net/ServerIpAuthorization.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

#include <ctime>
#include <utility>

namespace {

constexpr wchar_t kClientLogger[] = L"server.user";
constexpr wchar_t kAllowListedDetail[] = L"Allow Listed";
constexpr wchar_t kPrivateDetail[] = L"internal";
constexpr wchar_t kAutoBlockedNotePrefix[] = L"Auto-blocked : ";
constexpr wchar_t kUndefinedReason[] = L"Undefined reason";

using IpAuthorization = IServerNetServices::IpAuthorization;

// A client-supplied text with its line breaks removed, so that it cannot
// forge lines in the log or the block list's notes.
std::wstring withoutLineBreaks(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        if (c != L'\r' && c != L'\n')
            result += c;
    }
    return result;
}

// The text in double quotes, a quote or backslash inside preceded by a
// backslash.
std::wstring quoted(const std::wstring& text) {
    std::wstring result = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\')
            result += L'\\';
        result += c;
    }
    result += L'"';
    return result;
}

// What an auto-block does to the access list.
enum class BlockAction {
    None,
    Add,    // add the new entry
    Remove, // remove the address's own single entry
};

} // namespace

CServerIpAuthorization::CServerIpAuthorization(IIPAccessManager& accessManager, IIPAbuseMonitor& abuseMonitor,
                                               IGeolocationService* geolocation, Clock clock)
    : m_accessManager(accessManager), m_abuseMonitor(abuseMonitor), m_geolocation(geolocation),
      m_clock(clock ? std::move(clock) : Clock([] { return static_cast<std::int64_t>(std::time(nullptr)); })) {}

IServerNetServices::IpAuthorizationResult CServerIpAuthorization::isIpAllowed(const CIPAddress& address,
                                                                             bool checkCountry) const {
    const IpAccessCheck check = m_accessManager.checkAddress(address);
    if (check == IpAccessCheck::AllowListed)
        return {IpAuthorization::Allowed, kAllowListedDetail};
    if (check == IpAccessCheck::Denied)
        return {IpAuthorization::AddressBlocked, std::nullopt};
    if (!checkCountry || m_geolocation == nullptr)
        return {IpAuthorization::Allowed, std::nullopt};
    return checkCountryRules(address);
}

IServerNetServices::IpAuthorizationResult CServerIpAuthorization::checkCountryRules(const CIPAddress& address) const {
    const log4cxx::LoggerPtr logger = loggers::server();
    const std::int32_t mode = m_abuseMonitor.getCountryBlockingMode();
    CGeoLocation location;
    const GeoLocationStatus status = m_geolocation->getGeoLocationfromIP(address, location);

    if (status == GeoLocationPrivate) {
        XLOG_DEBUG(logger, L"Skipping geolocation for private IP address");
        return {IpAuthorization::Allowed, kPrivateDetail};
    }
    if (status != GeoLocationFound) {
        if (m_abuseMonitor.isCountryListEmpty() && mode == kCountryListDenied) {
            XLOG_DEBUG(logger,
                       L"Banned country list is empty so allowing connection to proceed despite geolocation failure");
            return {IpAuthorization::Allowed, std::nullopt};
        }
        if (m_abuseMonitor.getGeoServiceFailureMode() == kGeoFailureAllow) {
            XLOG_INFO(logger, L"Unable to geolocate " << address.toString()
                                                      << L" because of service failure but allowing connection to proceed");
            return {IpAuthorization::Allowed, std::nullopt};
        }
        XLOG_WARN(logger, L"Denying " << address.toString() << L" because of geolocation service failure");
        return {IpAuthorization::GeolocationFailed, std::nullopt};
    }

    if (m_abuseMonitor.checkCountry(location.countryCode) == CountryCheck::Allowed)
        return {IpAuthorization::Allowed, location.countryName};
    XLOG_DEBUG(logger, L"Denying " << address.toString() << L" from banned country " << quoted(location.countryName));
    const IpAuthorization verdict =
        mode != kCountryListDenied ? IpAuthorization::CountryNotAllowed : IpAuthorization::CountryBanned;
    return {verdict, location.countryName};
}

std::tuple<bool, std::wstring> CServerIpAuthorization::isAutoBlocked(const CIPAddress& address,
                                                                     const std::wstring& userName, bool success,
                                                                     const std::wstring& reason) const {
    if (!m_abuseMonitor.isEnabled())
        return {false, std::wstring()};
    if (success) {
        // The user's own failures and the strikes of connections that named
        // no account (the denial-of-service rules) are forgotten; another
        // account's failures stay counted.
        m_abuseMonitor.forgetFailedLogins(address, userName);
        m_abuseMonitor.forgetFailedLogins(address, std::wstring());
        return {false, std::wstring()};
    }

    const std::int64_t now = m_clock();
    const bool banned = m_abuseMonitor.isUserBanned(userName);
    // Counted, and forgotten once past the limit, in one step of the
    // monitor: simultaneous failures of one address each count, and only
    // one of them passes the limit.
    if (!m_abuseMonitor.recordFailedLogin(address, userName, now, banned).limitPassed)
        return {false, std::wstring()};

    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(kClientLogger);
    const std::wstring addressText = address.toString();
    CIpAccessEntry found;
    const bool covered = m_accessManager.findEntryFor(address, found);
    CIpAccessEntry newEntry(address, m_abuseMonitor.getBlockTime());
    newEntry.setBlockedSince(now);

    bool blocked = false;
    BlockAction action = BlockAction::None;
    bool replace = false;
    if (covered && found.getBlockFor() == CIpAccessEntry::kNeverBlock) {
        XLOG_SYSTEM(logger, L"IP Address '" << addressText
                                            << L"' exceeded login failure threshold but was not auto-blocked because "
                                               L"it is marked as \"Never Block\"");
    } else if (m_accessManager.isDenyListed()) {
        action = BlockAction::Add;
        blocked = true;
    } else if (!covered) {
        blocked = true; // not admitted in allow-listed mode anyway
    } else if (newEntry.getBlockFor() != CIpAccessEntry::kBlockForever) {
        action = BlockAction::Add;
        replace = true;
        blocked = true;
    } else if (found.isRange()) {
        XLOG_WARN(logger, L"IP Address '" << addressText
                                          << L"' exceeded login failure threshold but was not blocked (IP addresses "
                                             L"in whitelist mode that are part of a range cannot be permanently "
                                             L"blocked)");
    } else {
        XLOG_WARN(logger, L"IP Address '" << addressText
                                          << L"' exceeded login failure threshold and was removed from IP whitelist "
                                             L"because of auto-block settings");
        action = BlockAction::Remove;
        blocked = true;
    }

    std::wstring message;
    if (blocked) {
        if (banned) {
            const std::wstring name = withoutLineBreaks(userName);
            message = L"Banned username '" + name + L"' was used";
            XLOG_SYSTEM(logger, L"IP Address '" << addressText
                                                << L"' has been automatically blocked because the banned username '"
                                                << name << L"' was used");
        } else {
            message = reason.empty() ? std::wstring(kUndefinedReason) : reason;
            XLOG_SYSTEM(logger, L"IP Address '" << addressText << L"' has been automatically blocked");
        }
        newEntry.setNote(kAutoBlockedNotePrefix + message);
        if (action == BlockAction::Add)
            m_accessManager.addEntry(std::move(newEntry), replace);
        else if (action == BlockAction::Remove)
            m_accessManager.removeEntry(newEntry);
    }
    return {blocked, message};
}
