#pragma once
// Texts of the errors the socket layer reports in its log lines.

#include <string>

// The system's one-line text for an errno value.
std::wstring socketErrorText(int errnoValue);

// The text of an address lookup result (getaddrinfo / getnameinfo); for
// EAI_SYSTEM the text of errno as it was after the call.
std::wstring lookupErrorText(int lookupCode, int errnoValue);
