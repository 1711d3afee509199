#pragma once
// The server-wide rule set for user passwords: minimum length and class
// counts, password history depth and the form in which new user passwords
// are stored. A plain value, copied freely; it is kept in the configuration
// under the "policy.passwords." keys.

#include <cstdint>
#include <string>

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

    static constexpr int32_t kMinimumStorageIterations = 5000;

    // Every member at its default.
    CPasswordPolicy() = default;
    // The six minimums as given; the larger history count is kept as the
    // remembered count, the smaller as the no-reuse count.
    CPasswordPolicy(uint32_t minimumLength, uint32_t letters, uint32_t uppercase, uint32_t lowercase,
                    uint32_t numbers, uint32_t special, uint32_t historyCountA, uint32_t historyCountB);

    // The setters keep rememberLastCount >= noReuseLastCount and
    // storageIterations >= 5000.
    void setRememberLastCount(uint32_t count);
    void setNoReuseLastCount(uint32_t count);
    void setStorageIterations(int32_t count);

    // The defaults, overridden by every policy key present in the
    // configuration (taken as stored, without the setters' bounds).
    static CPasswordPolicy readFromConfig(const CConfig& config);
    // Stores the ten policy keys of the policy into the configuration.
    static void writeToConfig(CConfig& config, const CPasswordPolicy& policy);

    // What the policy demands, in words, for refusal messages.
    std::wstring getDescription() const;
    // Whether the length and character class counts (in UTF-16 code units)
    // reach every minimum.
    bool meetsComplexity(const std::wstring& candidate) const;

    bool operator==(const CPasswordPolicy& other) const = default;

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
