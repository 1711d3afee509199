#include "shared/Security/LegacyPasswordType.h"

#include "shared/Security/Password.h"

bool isLegacyPasswordType(const std::wstring& typeName) {
    return isLegacyPasswordType(CPassword::hashTypeFromString(typeName));
}

bool isLegacyPasswordType(std::int32_t type) {
    return type == CPassword::plain || type == CPassword::MD5 || type == CPassword::SHA1;
}
