#pragma once
// The server's cache of client locations. Until the outside geolocation
// service is wired, locations only come from what is added to the cache;
// a private address is answered with the server's own location when known.

#include "shared/Net/GeoLocation.h"
#include "shared/Net/IPAddress.h"

#include "platform/Concurrency.h"

#include <map>

class CGeolocationService : public IGeolocationService {
public:
    GeoLocationStatus getGeoLocationfromIP(const CIPAddress& address, CGeoLocation& location) override
    {
        Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
        if (address.isPrivate()) {
            if (m_ownLocationKnown)
                location = m_ownLocation;
            return GeoLocationPrivate;
        }
        const auto found = m_cache.find(address);
        if (found == m_cache.end())
            return GeoLocationNotFound;
        location = found->second;
        return GeoLocationFound;
    }

    void addGeoLocation(const CIPAddress& address, const CGeoLocation& location)
    {
        Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
        m_cache[address] = location;
    }

    bool isCached(const CIPAddress& address) const
    {
        Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
        return m_cache.count(address) != 0;
    }

    void setOwnLocation(const CGeoLocation& location)
    {
        Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
        m_ownLocation = location;
        m_ownLocationKnown = true;
    }

private:
    mutable Concurrency::reader_writer_lock m_lock; // guards every member below
    std::map<CIPAddress, CGeoLocation> m_cache;
    CGeoLocation m_ownLocation;
    bool m_ownLocationKnown = false;
};
