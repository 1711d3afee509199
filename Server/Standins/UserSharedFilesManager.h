#pragma once
// Stand-in of the public shares store until shares exist: its file is neither
// read nor written, and there is nothing to expire.

#include "Server/Standins/StandinLog.h"

#include <string>

class CUserSharedFilesManager {
public:
    bool loadFromFile(const std::wstring& /*path*/) { standin::logCall(L"CUserSharedFilesManager", L"loadFromFile"); return true; }
    bool saveToFile(const std::wstring& /*path*/) { standin::logCall(L"CUserSharedFilesManager", L"saveToFile"); return true; }
    void checkForExpiration() { standin::logCall(L"CUserSharedFilesManager", L"checkForExpiration"); }
};
