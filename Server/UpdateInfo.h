#pragma once
// What the last update check found: the versions on offer, the newest one
// and the check's own message. The configuration service only keeps and
// copies it; the update check fills it in.

#include "shared/Common/Version.h"

#include <cstdint>
#include <string>
#include <vector>

struct CVersionUpdateInfo {
    CVersion version;
    std::wstring description;

    bool operator==(const CVersionUpdateInfo&) const = default;
};

struct CUpdateInfo {
    std::vector<CVersionUpdateInfo> versions;
    std::wstring message;
    CVersionUpdateInfo latest;
    std::int32_t status = 0;
    std::int64_t checkedAt = 0; // seconds since 1970-01-01 UTC; 0 before the first check

    bool operator==(const CUpdateInfo&) const = default;
};
