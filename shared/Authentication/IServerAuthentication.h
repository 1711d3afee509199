#pragma once
// The password check of one source (the server's own accounts, Windows, an
// LDAP directory), below the provider interface.

#include <string>

class IServerAuthentication {
public:
    virtual ~IServerAuthentication() = default;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual std::wstring getName() const = 0;
    // The id of the configuration record the check was built from.
    virtual std::wstring getId() const = 0;
    virtual bool userExists(const std::wstring& userName) = 0;
    // Runs the source's password check and writes its message; true exactly
    // when the check accepted the password.
    virtual bool validatePassword(const std::wstring& userName, const std::wstring& password,
                                  std::wstring& message) = 0;
};
