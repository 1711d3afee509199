#pragma once
// Told when an account session opens and closes; the login tracker counts
// open sessions per user through it.

#include <string>

class ISessionListener {
public:
    virtual ~ISessionListener() = default;
    // Counts one more session of the user when maxSessions (-1 = no limit)
    // allows it; false, counting nothing, when it does not.
    virtual bool onSessionOpen(const std::wstring& userName, int maxSessions) = 0;
    // Counts one session of the user less; returns how many are left.
    virtual unsigned onSessionClose(const std::wstring& userName) = 0;
};
