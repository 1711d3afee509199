#include "shared/Common/PasswordPolicy.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Config.h"

#include <unicode/uchar.h>

#include <algorithm>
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

// The storage form of a display name; any other text gives the PBKDF2
// HMAC SHA256 form (also accepted: the two PBKDF2 names with underscores).
int32_t storageFormatFromName(std::wstring_view name) {
    for (size_t i = 0; i < kStorageFormatNames.size(); ++i)
        if (name == kStorageFormatNames[i])
            return static_cast<int32_t>(i);
    if (name == L"PBKDF2_HMAC_SHA512")
        return CPasswordPolicy::kPbkdf2HmacSha512;
    return CPasswordPolicy::kPbkdf2HmacSha256;
}

// ", 3 letters" style item: the count, the noun and a plural "s".
std::wstring countedNoun(uint32_t count, std::wstring_view noun) {
    std::wstring text = std::to_wstring(count);
    text += noun;
    if (count > 1)
        text += L's';
    return text;
}

} // namespace

CPasswordPolicy::CPasswordPolicy(uint32_t minLength, uint32_t letters, uint32_t uppercase, uint32_t lowercase,
                                 uint32_t numbers, uint32_t special, uint32_t historyCountA, uint32_t historyCountB)
    : minimumLength(minLength),
      minimumLengthLetters(letters),
      minimumLengthUppercase(uppercase),
      minimumLengthLowercase(lowercase),
      minimumLengthNumbers(numbers),
      minimumLengthSpecial(special),
      rememberLastCount(std::max(historyCountA, historyCountB)),
      noReuseLastCount(std::min(historyCountA, historyCountB)) {}

void CPasswordPolicy::setRememberLastCount(uint32_t count) {
    rememberLastCount = std::max(count, noReuseLastCount);
}

void CPasswordPolicy::setNoReuseLastCount(uint32_t count) {
    noReuseLastCount = std::min(count, rememberLastCount);
}

void CPasswordPolicy::setStorageIterations(int32_t count) {
    storageIterations = std::max(count, kMinimumStorageIterations);
}

CPasswordPolicy CPasswordPolicy::readFromConfig(const CConfig& config) {
    CPasswordPolicy policy;
    const auto readUInt = [&config](std::wstring_view key, uint32_t& member) {
        if (config.hasValue(key))
            member = config.getUInt(key);
    };
    readUInt(L"policy.passwords.minimumLength", policy.minimumLength);
    readUInt(L"policy.passwords.minimumLengthLetters", policy.minimumLengthLetters);
    readUInt(L"policy.passwords.minimumLengthUppercase", policy.minimumLengthUppercase);
    readUInt(L"policy.passwords.minimumLengthLowercase", policy.minimumLengthLowercase);
    readUInt(L"policy.passwords.minimumLengthNumbers", policy.minimumLengthNumbers);
    readUInt(L"policy.passwords.minimumLengthSpecial", policy.minimumLengthSpecial);
    // The history counts are stored as signed numbers.
    if (config.hasValue(L"policy.passwords.history.rememberLastCount"))
        policy.rememberLastCount = static_cast<uint32_t>(config.getInt(L"policy.passwords.history.rememberLastCount"));
    if (config.hasValue(L"policy.passwords.history.noReuseLastCount"))
        policy.noReuseLastCount = static_cast<uint32_t>(config.getInt(L"policy.passwords.history.noReuseLastCount"));
    if (config.hasValue(L"policy.passwords.storage.format"))
        policy.storageFormat = storageFormatFromName(config.getString(L"policy.passwords.storage.format"));
    if (config.hasValue(L"policy.passwords.storage.iterations"))
        policy.storageIterations = config.getInt(L"policy.passwords.storage.iterations");
    return policy;
}

std::wstring CPasswordPolicy::getDescription() const {
    const uint64_t letters = std::max<uint64_t>(minimumLengthLetters,
                                                uint64_t{minimumLengthUppercase} + minimumLengthLowercase);
    const uint64_t required =
        std::max<uint64_t>(minimumLength, letters + minimumLengthNumbers + minimumLengthSpecial);
    const auto recent = [this] { return countedNoun(noReuseLastCount, L" most recent password"); };
    if (required == 0)
        return noReuseLastCount == 0 ? L"No policy set" : L"Password must not be the same as the " + recent();

    std::wstring text = L"Password must contain at least " + std::to_wstring(required) + L" character";
    if (required > 1)
        text += L's';
    const std::pair<uint32_t, std::wstring_view> minimums[] = {
        {minimumLengthLetters, L" letter"},           {minimumLengthUppercase, L" upper-case letter"},
        {minimumLengthLowercase, L" lower-case letter"}, {minimumLengthNumbers, L" number"},
        {minimumLengthSpecial, L" special character"},
    };
    for (const auto& [count, noun] : minimums)
        if (count != 0)
            text += L", " + countedNoun(count, noun);
    if (noReuseLastCount != 0)
        text += L" and must not be the same as the " + recent();
    return text;
}

bool CPasswordPolicy::meetsComplexity(const std::wstring& candidate) const {
    const std::u16string units = convert::WideToUtf16(candidate);
    uint64_t letters = 0, upper = 0, lower = 0, digits = 0, special = 0;
    for (const char16_t unit : units) {
        const UChar32 c = unit; // a lone surrogate is neither letter nor digit
        if (u_isalpha(c)) {
            ++letters;
            if (u_isupper(c))
                ++upper;
            else if (u_islower(c))
                ++lower;
        } else if (u_isdigit(c)) {
            ++digits;
        } else {
            ++special;
        }
    }
    return units.size() >= minimumLength && letters >= minimumLengthLetters && upper >= minimumLengthUppercase &&
           lower >= minimumLengthLowercase && digits >= minimumLengthNumbers && special >= minimumLengthSpecial;
}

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
