#include "shared/Security/MultiFactorAuthentication.h"

#include "shared/Common/EncryptData.h"

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

// processString modes of CEncryptData.
constexpr int kDecrypt = 0;
constexpr int kEncrypt = 1;

// Second-factor keys of the password-derived form use no salt.
const std::string kNoSalt;

} // namespace

CMultiFactorAuthentication::CMultiFactorAuthentication(std::wstring storedKey) : key(std::move(storedKey)) {}

void CMultiFactorAuthentication::reset() { *this = CMultiFactorAuthentication(); }

std::wstring CMultiFactorAuthentication::getKey(const std::wstring& password) const {
    switch (protection) {
    case kProtectionBuiltIn:
        return CEncryptData(EVP_aes_128_ctr()).processString(key, kDecrypt);
    case kProtectionPassword:
        return CEncryptData(EVP_aes_128_ctr(), password, CEncryptData::protectionIvText(), kNoSalt)
            .processString(key, kDecrypt);
    default:
        return key;
    }
}

void CMultiFactorAuthentication::setKey(const std::wstring& newKey, std::int32_t newProtection) {
    if (newProtection == kProtectionBuiltIn) {
        key = CEncryptData(EVP_aes_128_ctr()).processString(newKey, kEncrypt);
        protection = kProtectionBuiltIn;
        return;
    }
    key = newKey;
}

std::int32_t CMultiFactorAuthentication::recordFailure() {
    if (failedAttempts < std::numeric_limits<std::int32_t>::max()) // a stored count may be anything
        ++failedAttempts;
    if (failedAttempts > kMaxFailedAttempts)
        status = LockedOut;
    return failedAttempts;
}

void CMultiFactorAuthentication::unlock() {
    if (status != LockedOut)
        return;
    status = Enabled;
    failedAttempts = 0;
}

bool CMultiFactorAuthentication::isUsableWith(std::int32_t wantedStatus) const {
    if (type == kTypeNone || status != wantedStatus)
        return false;
    return type == kTypeDuo || !key.empty();
}

bool CMultiFactorAuthentication::isEnabled() const { return isUsableWith(Enabled); }

bool CMultiFactorAuthentication::isPending() const { return isUsableWith(Pending); }

bool CMultiFactorAuthentication::hasStatusIn(std::initializer_list<std::int32_t> values) const {
    return std::find(values.begin(), values.end(), status) != values.end();
}
