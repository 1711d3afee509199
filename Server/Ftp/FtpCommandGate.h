#pragma once
// The verbs an FTP session admits before its control connection is secured
// (on listeners that require it) and before a user has logged in. Verbs
// are compared without regard to case; FEAT, "OPTS UTF8 ON" and
// "OPTS UTF8 OFF" pass both gates, so a client can learn what the server
// offers (AUTH TLS among it) before it secures the connection or logs in.

#include <string_view>

namespace ftpgate {

bool isCommandAllowedBeforeTls(std::wstring_view verb, std::wstring_view arguments);
bool isCommandAllowedBeforeLogin(std::wstring_view verb, std::wstring_view arguments);

} // namespace ftpgate
