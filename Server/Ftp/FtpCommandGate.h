#pragma once
// The verbs an FTP session admits before its control connection is secured
// (on listeners that require it) and before a user has logged in. Verbs
// are compared without regard to case; "OPTS UTF8 ON" and "OPTS UTF8 OFF"
// pass both gates.

#include <string_view>

namespace ftpgate {

bool isCommandAllowedBeforeTls(std::wstring_view verb, std::wstring_view arguments);
bool isCommandAllowedBeforeLogin(std::wstring_view verb, std::wstring_view arguments);

} // namespace ftpgate
