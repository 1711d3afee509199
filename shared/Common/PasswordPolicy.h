#pragma once
// The server-wide rule set for user passwords: minimum length and class
// counts, password history depth and the form in which new user passwords
// are stored. A plain value, copied freely; it is kept in the configuration
// under the "policy.passwords." keys.

#include <cstdint>

class CConfig;

class CPasswordPolicy {
public:
    // Storage forms of a password, by their stored numbers.
    enum StorageFormat : int32_t {
        kPlain = 0,
        kMd5 = 1,
        kSha1 = 2,
        kSha256 = 3,
        kSha512 = 4,
        kPbkdf2HmacSha256 = 5,
        kPbkdf2HmacSha512 = 6,
    };

    // Every member at its default.
    CPasswordPolicy() = default;

    // Stores the ten policy keys of the policy into the configuration.
    static void writeToConfig(CConfig& config, const CPasswordPolicy& policy);

    uint32_t minimumLength = 10;
    uint32_t minimumLengthLetters = 1;
    uint32_t minimumLengthUppercase = 0;
    uint32_t minimumLengthLowercase = 0;
    uint32_t minimumLengthNumbers = 1;
    uint32_t minimumLengthSpecial = 1;
    uint32_t rememberLastCount = 6;
    uint32_t noReuseLastCount = 5;
    int32_t storageFormat = kPbkdf2HmacSha256;
    int32_t storageIterations = 5000;
};
