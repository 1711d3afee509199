#include "shared/Common/PasswordPolicy.h"

#include "shared/Common/Config.h"

#include <array>
#include <string_view>

namespace {

// Display names of the storage forms, indexed by their numbers.
constexpr std::array<std::wstring_view, 7> kStorageFormatNames = {
    L"plain", L"MD5", L"SHA1", L"SHA256", L"SHA512", L"PBKDF2 HMAC SHA256", L"PBKDF2 HMAC SHA512",
};

// The display name of a storage form; empty for a number outside the table.
std::wstring_view storageFormatName(int32_t format) {
    if (format < 0 || static_cast<size_t>(format) >= kStorageFormatNames.size())
        return {};
    return kStorageFormatNames[static_cast<size_t>(format)];
}

} // namespace

void CPasswordPolicy::writeToConfig(CConfig& config, const CPasswordPolicy& policy) {
    config.setUInt(L"policy.passwords.minimumLength", policy.minimumLength);
    config.setUInt(L"policy.passwords.minimumLengthLetters", policy.minimumLengthLetters);
    config.setUInt(L"policy.passwords.minimumLengthUppercase", policy.minimumLengthUppercase);
    config.setUInt(L"policy.passwords.minimumLengthLowercase", policy.minimumLengthLowercase);
    config.setUInt(L"policy.passwords.minimumLengthNumbers", policy.minimumLengthNumbers);
    config.setUInt(L"policy.passwords.minimumLengthSpecial", policy.minimumLengthSpecial);
    // The history counts are stored as signed numbers, as the readers expect.
    config.setInt(L"policy.passwords.history.rememberLastCount", static_cast<int32_t>(policy.rememberLastCount));
    config.setInt(L"policy.passwords.history.noReuseLastCount", static_cast<int32_t>(policy.noReuseLastCount));
    config.setString(L"policy.passwords.storage.format", storageFormatName(policy.storageFormat));
    config.setInt(L"policy.passwords.storage.iterations", policy.storageIterations);
}
