#pragma once
// What the authentication providers tell the server so that it can raise
// the matching system event.

#include <string>

class IEventNotificationListener {
public:
    virtual ~IEventNotificationListener() = default;
    // A provider disabled the account (for example after too many wrong
    // passwords).
    virtual void onUserAccountDisabled(const std::wstring& userName) = 0;
};
