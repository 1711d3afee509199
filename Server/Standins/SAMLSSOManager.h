#pragma once
// Stand-in of the single sign-on configuration until SAML exists: its file is
// neither read nor written.

#include "Server/Standins/StandinLog.h"

#include <string>

class CSAMLSSOManager {
public:
    bool loadFromFile(const std::wstring& /*path*/, std::wstring& /*error*/) { standin::logCall(L"CSAMLSSOManager", L"loadFromFile"); return true; }
    bool saveToFile(const std::wstring& /*path*/) { standin::logCall(L"CSAMLSSOManager", L"saveToFile"); return true; }
    // The group mappings follow a renamed group; there are none yet.
    void onGroupRenamed(const std::wstring& /*oldName*/, const std::wstring& /*newName*/)
    {
        standin::warnUnavailable(L"Single sign-on configuration", L"onGroupRenamed");
    }
};
