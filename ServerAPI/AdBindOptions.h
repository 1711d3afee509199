#pragma once
// The credentials and options with which Active Directory sources bind
// through ADSI. Only the user, password, sealing and SSL flags are kept in
// the authentication file; the other two keep their defaults.

#include <string>

struct CAdBindOptions {
    // Empty: bind as the server's own identity.
    std::wstring bindUsername;
    // In clear while in memory; the authentication file keeps it protected.
    std::wstring bindPassword;
    bool bindUseSealing = false;
    bool bindUseSSL = false;
    bool readOnlyServer = true;
    bool chaseReferrals = false;

    bool operator==(const CAdBindOptions&) const = default;
};
