#pragma once
// Stand-in of the folder monitors until they exist: their file is neither read
// nor written, and no folder is watched.

#include "Server/Standins/StandinLog.h"

#include <cstdint>
#include <string>

class CFolderMonitorManager {
public:
    bool loadFromFile(const std::wstring& /*path*/) { standin::logCall(L"CFolderMonitorManager", L"loadFromFile"); return true; }
    bool saveToFile(const std::wstring& /*path*/) { standin::logCall(L"CFolderMonitorManager", L"saveToFile"); return true; }
    void handleFolderMonitorEventTimer(std::int64_t /*now*/) { standin::logCall(L"CFolderMonitorManager", L"handleFolderMonitorEventTimer"); }
};
