#pragma once
// The cache-busting value that web pages append to the addresses of their
// scripts and style sheets: an HMAC of the program version (and, for the
// web-client pages, a counter an administrator raises) under the host name,
// so a new version, host or counter makes browsers fetch them afresh.

#include "shared/Common/Version.h"

#include <string>

struct CacheBustInput {
    std::string keyText;     // UTF-8; the built-in text stands in when empty
    std::string messageText; // UTF-8
};

// Records the host name and program version the server runs with, once at
// start; makeUserCacheBustInput reads them. Safe from any thread.
void recordCacheBustIdentity(const std::wstring& hostName, const CVersion& version);

// keyText from the key text, messageText the version's dotted text.
CacheBustInput makeCacheBustInput(const std::wstring& keyText, const CVersion& version);

// keyText the recorded host name; messageText the recorded version's dotted
// text, "-" and the counter text.
CacheBustInput makeUserCacheBustInput(const std::string& counterText);

// Upper-case hexadecimal of HMAC-SHA1(key, message) read as a big-endian
// number: leading zero bytes dropped, "0" for an all-zero digest. Empty when
// the HMAC cannot be computed.
std::wstring computeCacheBustValue(const CacheBustInput& input);
