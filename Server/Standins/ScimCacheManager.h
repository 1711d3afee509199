#pragma once
// Stand-in of the SCIM caches until provisioning exists: the cache folder is
// neither read nor written.

#include "Server/Standins/StandinLog.h"

#include <string>

class CScimCacheManager {
public:
    bool loadCaches(const std::wstring& /*folder*/, bool /*atStartup*/) { standin::logCall(L"CScimCacheManager", L"loadCaches"); return true; }
    bool saveCaches(const std::wstring& /*folder*/, bool /*atShutdown*/) { standin::logCall(L"CScimCacheManager", L"saveCaches"); return true; }
};
