#pragma once
// Stand-in of the geolocation agent until the geolocation web service is
// wired: it takes the location requests (kind 0 a client address, 1 the
// server's WAN address, 2 end of work) and asks no outside service, so no
// result ever arrives in its results buffer.

#include "Server/Standins/QueueAgent.h"
#include "shared/Net/GeoLocation.h"
#include "shared/Net/IPAddress.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

enum GeoAgentWorkType : std::int32_t {
    GeoAgentLocateClient = 0,
    GeoAgentLocateServer = 1,
    GeoAgentStop = 2,
};

enum GeoAgentResultType : std::int32_t {
    GeoAgentClientResult = 1,
    GeoAgentServerResult = 2,
};

using GeoAgentWork = std::pair<GeoAgentWorkType, CIPAddress>;
using GeoAgentResult = std::tuple<GeoAgentResultType, bool, CIPAddress, CGeoLocation>;
using GeoAgentWorkQueue = Concurrency::unbounded_buffer<GeoAgentWork>;
using GeoAgentResultQueue = Concurrency::unbounded_buffer<GeoAgentResult>;

class CGeolocationAgent : public CQueueAgent<GeoAgentWork> {
public:
    CGeolocationAgent(GeoAgentWorkQueue& input, GeoAgentResultQueue& results)
        : CQueueAgent(L"CGeolocationAgent", input, GeoAgentWork{GeoAgentStop, CIPAddress()}, [](const GeoAgentWork& work) { return work.first == GeoAgentStop; }),
          m_results(results)
    {
    }

    void configure(const std::wstring& /*proxyAddress*/, std::int32_t /*proxyPort*/, const std::wstring& /*accessKey*/,
                   bool /*useHttps*/)
    {
        standin::logCall(L"CGeolocationAgent", L"configure");
    }

private:
    GeoAgentResultQueue& m_results; // no result is produced by the stand-in
};
