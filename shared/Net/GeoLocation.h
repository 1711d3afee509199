#pragma once
// Where a client address is: the location record, the result of a look-up,
// and the interface through which admission asks the server's geolocation
// service (implemented with the server's services, handed down to the
// network layer).

#include "shared/Net/IPAddress.h"

#include <cstdint>
#include <string>

struct CGeoLocation {
    std::wstring city;
    std::wstring regionName;
    std::wstring countryName;
    std::wstring countryCode; // two letters
    double latitude = 0.0;
    double longitude = 0.0;
};

enum GeoLocationStatus : std::int32_t {
    GeoLocationFound = 0,    // a location was copied out
    GeoLocationNotFound = 1, // not cached, or the outside look-up failed
    GeoLocationPrivate = 2,  // a private address (the server's own location, when known, was copied out)
};

class IGeolocationService {
public:
    virtual ~IGeolocationService() = default;
    virtual GeoLocationStatus getGeoLocationfromIP(const CIPAddress& address, CGeoLocation& location) = 0;
};
