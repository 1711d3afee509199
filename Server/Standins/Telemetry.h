#pragma once
// Stand-in of the telemetry client until it exists: no report is sent
// anywhere.

#include "Server/Standins/StandinLog.h"

#include <string>

class CTelemetry {
public:
    void sendTelemetry() { standin::logCall(L"CTelemetry", L"sendTelemetry"); }
};
