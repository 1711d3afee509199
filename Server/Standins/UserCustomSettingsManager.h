#pragma once
// Stand-in of the users' custom settings store until it exists: its file is
// neither read nor written (a file that is there stays as it is).

#include "Server/Standins/StandinLog.h"

#include <string>

class CUserCustomSettingsManager {
public:
    bool loadFromFile(const std::wstring& /*path*/) { standin::logCall(L"CUserCustomSettingsManager", L"loadFromFile"); return true; }
    bool saveToFile(const std::wstring& /*path*/) { standin::logCall(L"CUserCustomSettingsManager", L"saveToFile"); return true; }
    // A deleted account's settings; there are none to delete yet.
    bool deleteUserSettings(const std::wstring& /*authenticationSourceId*/, const std::wstring& /*userName*/)
    {
        standin::warnUnavailable(L"The user custom settings store", L"deleteUserSettings");
        return false;
    }
};
