#pragma once
// The two decisions that protect the server by client address.
//
// isIpAllowed runs when a connection arrives: it asks the IP access list
// and, for addresses the list does not mention, the country rules through
// the geolocation service. isAutoBlocked runs after every login attempt: it
// counts failures per address, and when an address passes the limit or uses
// a banned user name it blocks the address in the access list (in
// allow-listed mode: a timed block of the allowed address, or its removal
// from the list).
//
// No lock and no state of its own: each service call takes that service's
// lock for its own run, and the access list and the abuse monitor are never
// locked together.

#include "shared/Net/GeoLocation.h"
#include "shared/Net/IPAbuseMonitor.h"
#include "shared/Net/IPAccessManager.h"
#include "shared/Net/ServerNetServices.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

class CServerIpAuthorization {
public:
    // Seconds since 1970; the system clock unless a test gives its own.
    using Clock = std::function<std::int64_t()>;

    // The services are the server's and outlive this object; geolocation may
    // be null, and then no country rule applies.
    CServerIpAuthorization(IIPAccessManager& accessManager, IIPAbuseMonitor& abuseMonitor,
                           IGeolocationService* geolocation, Clock clock = {});

    // The verdict and its detail ("Allow Listed", "internal" or the country
    // name). checkCountry is the server's country-rules switch.
    IServerNetServices::IpAuthorizationResult isIpAllowed(const CIPAddress& address, bool checkCountry) const;

    // Counts the attempt; (true, message) when the address is now blocked.
    // A success forgets the failures of that user name from the address and
    // the strikes recorded without a name (connections that never logged
    // in), never the failures another account recorded there.
    std::tuple<bool, std::wstring> isAutoBlocked(const CIPAddress& address, const std::wstring& userName,
                                                 bool success, const std::wstring& reason) const;

private:
    IServerNetServices::IpAuthorizationResult checkCountryRules(const CIPAddress& address) const;

    IIPAccessManager& m_accessManager;
    IIPAbuseMonitor& m_abuseMonitor;
    IGeolocationService* m_geolocation; // not owned; may be null
    Clock m_clock;
};
