#pragma once
// Stand-in of the administrator accounts until they exist: their file is
// neither read nor written, and there is no administrator (so no primary
// one).

#include "Server/Standins/StandinLog.h"

#include <string>

class CAdminManager {
public:
    bool loadFromFile(const std::wstring& /*path*/) { standin::logCall(L"CAdminManager", L"loadFromFile"); return true; }
    bool saveToFile(const std::wstring& /*path*/) { standin::logCall(L"CAdminManager", L"saveToFile"); return true; }
    // The name of the primary administrator; false when there is none.
    bool getPrimaryAdmin(std::wstring& /*name*/) const { return false; }
};
