#pragma once
// Stand-in of the saved report queries until reports exist: their file is
// neither read nor written.

#include "Server/Standins/StandinLog.h"

#include <string>

class CStatsQueryManager {
public:
    bool loadStatQueries(const std::wstring& /*path*/) { standin::logCall(L"CStatsQueryManager", L"loadStatQueries"); return true; }
    bool saveStatQueries(const std::wstring& /*path*/) { standin::logCall(L"CStatsQueryManager", L"saveStatQueries"); return true; }
};
