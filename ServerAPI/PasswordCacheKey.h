#pragma once
// The key under which a successful password check of an account is kept in
// the process-wide password cache: HMAC-SHA256, under a random key made once
// per process, of the length-prefixed UTF-8 account name and password. The
// key does not reveal the password to anyone who can read memory dumps or
// guess at plain digests, and name/password splits cannot collide.

#include "shared/Security/PasswordCache.h"

#include <optional>
#include <string>

// Empty when the per-process key or the HMAC cannot be had; the caller then
// checks without the cache.
std::optional<CPasswordCache::Key> makePasswordCacheKey(const std::wstring& accountName, const std::wstring& password);
