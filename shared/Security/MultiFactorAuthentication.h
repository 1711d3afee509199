#pragma once
// The second-factor settings of one account: the method, its shared secret
// (in clear or protected), whether it is set up, and the count of wrong codes
// that locks it out. A plain value; callers that share one across threads
// guard it themselves.

#include <cstdint>
#include <initializer_list>
#include <string>

class CMultiFactorAuthentication {
public:
    // Methods. Time-based codes (1 to 3) are computed from the key; Duo push
    // needs no stored key.
    static constexpr std::int32_t kTypeNone = 0;
    static constexpr std::int32_t kTypeDuo = 4;

    // How the key is stored.
    static constexpr std::int32_t kProtectionNone = 0;     // in clear
    static constexpr std::int32_t kProtectionBuiltIn = 1;  // encrypted with the deployment's key
    static constexpr std::int32_t kProtectionPassword = 2; // encrypted with a key derived from a password

    static constexpr std::int32_t kFormatGenerated = 2; // how keys the system generates are written

    enum Status : std::int32_t { Disabled = 0, Pending = 1, Enabled = 2, LockedOut = 3 };

    // More consecutive wrong codes than this lock the method out.
    static constexpr std::int32_t kMaxFailedAttempts = 10;

    CMultiFactorAuthentication() = default;
    // Every default, with the key as stored.
    explicit CMultiFactorAuthentication(std::wstring storedKey);

    // Back to every default, the key emptied.
    void reset();

    // The key in clear. Protected keys are decrypted (AES-128-CTR): with the
    // deployment's key, or with a key derived from the password; empty when
    // that fails (the failure is logged).
    std::wstring getKey(const std::wstring& password) const;
    // kProtectionBuiltIn: stores the key encrypted and sets the protection
    // (empty when encryption fails). Any other protection: stores the text
    // as given, protection unchanged.
    void setKey(const std::wstring& key, std::int32_t protection);

    const std::wstring& getStoredKey() const { return key; }
    void setStoredKey(const std::wstring& storedKey) { key = storedKey; }

    // One more wrong code; past kMaxFailedAttempts the method is locked out.
    // Returns the new count.
    std::int32_t recordFailure();
    void resetFailures() { failedAttempts = 0; }
    // A locked-out method becomes enabled with no failures; any other status
    // is left alone.
    void unlock();

    bool isDisabled() const { return status == Disabled; }
    // Set up and usable: a method, the status, and a key unless it is Duo.
    bool isEnabled() const;
    // Set up, first code not yet confirmed.
    bool isPending() const;
    bool hasStatus(std::int32_t value) const { return status == value; }
    bool hasStatusIn(std::initializer_list<std::int32_t> values) const;

    bool operator==(const CMultiFactorAuthentication&) const = default;

    std::int32_t type = kTypeNone;
    std::int32_t format = kFormatGenerated;
    std::int32_t protection = kProtectionNone;
    std::wstring key;
    std::int32_t status = Disabled;
    std::int32_t failedAttempts = 0;

private:
    bool isUsableWith(std::int32_t wantedStatus) const;
};
