#pragma once
// Stand-in of the administration API host until it exists: it never runs,
// so there is no socket to close and no thread to wait for.

#include "Server/Standins/StandinLog.h"

class CSoapThread {
public:
    bool isRunning() const { return false; }
    void closeSockets() { standin::logCall(L"CSoapThread", L"closeSockets"); }
    // True when the thread is gone (it never ran).
    bool waitForExit(unsigned /*timeoutMs*/) { return true; }
};
