#pragma once
// Stand-in of the account requests list until the requests exist: empty,
// with the limit of pending requests; its file is neither read nor written.

#include "Server/Standins/StandinLog.h"

#include <string>

class CRequestedAccounts {
public:
    static constexpr int kMaxPendingRequests = 1000;
    int getMaxPendingRequests() const { return kMaxPendingRequests; }
};
