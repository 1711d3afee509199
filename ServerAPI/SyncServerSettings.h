#pragma once
// The backup servers the configuration is copied to, and when. A minimal
// record: the synchronisation itself and the backup servers file are built
// with the server services; until then the list stays empty.

#include <cstdint>
#include <string>
#include <vector>

struct CSyncServer {
    std::wstring host;
    std::int32_t port = 0;
    bool secure = false;
    std::wstring userName;
    std::wstring password; // kept encrypted wherever it is stored
    std::int64_t lastSyncTime = 0;
    std::int32_t lastStatus = 0; // 1 success, 2 failure
    std::wstring lastStatusMessage;
};

struct CSyncServerSettings {
    static constexpr std::int32_t kDefaultIntervalMinutes = 60;

    bool enabled = false;
    std::int32_t intervalMinutes = kDefaultIntervalMinutes;
    std::int64_t lastRunTime = 0;
    std::vector<CSyncServer> servers;
};
