#pragma once
// Password storage forms that new passwords no longer use (plain, MD5 and
// SHA1): accounts holding one are asked to change their password.

#include <cstdint>
#include <string>

// The name as CPassword::hashTypeFromString reads it.
bool isLegacyPasswordType(const std::wstring& typeName);
bool isLegacyPasswordType(std::int32_t type);
