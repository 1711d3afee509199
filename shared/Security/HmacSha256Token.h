#pragma once
// Random identifiers for new sessions of the web client and the web
// administration.

#include <string>

// A new token: HMAC-SHA256 of a fresh GUID text (its UTF-16 bytes) under a
// key of 32 random bytes used for this call only, as URL-safe Base64 without
// padding (43 characters). Empty text when the HMAC step fails. The crypto
// library must be started (see CSSLUtils::initializeCrypto).
std::wstring computeHmacSha256Token();
