#pragma once
// A stored password: the password itself ("plain") or a salt followed by a
// digest of salt and password in one of six forms. Copied as a value; the
// owner guards it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CPassword {
public:
    enum HashType : std::int32_t {
        plain = 0,
        MD5 = 1,
        SHA1 = 2,
        SHA256 = 3,
        SHA512 = 4,
        PBKDF2_HMAC_SHA256 = 5,
        PBKDF2_HMAC_SHA512 = 6,
    };

    explicit CPassword(bool noExpire = false);

    // Hashes the password with a fresh random salt; a form outside 0 to 6
    // leaves the value unchanged. lastChange and noExpire are kept.
    void setPassword(const std::wstring& password, std::int32_t type, std::int32_t iterations);

    // Whether the offered password (UTF-8 bytes) matches the stored value.
    bool isEqual(std::string_view passwordUtf8) const;
    bool isEqual(const std::wstring& password) const;

    // The stored text: the password for form 0, upper-case hexadecimal of
    // salt and digest otherwise. Returns the form.
    std::int32_t getStoredValue(std::wstring& text) const;
    // Takes a stored text without hashing; false (value unchanged) for an
    // unknown form or text that is not the form's hexadecimal.
    bool setStoredValue(const std::wstring& text, std::int32_t type, std::int32_t iterations);
    bool setStoredMd5(const std::wstring& hex, std::int32_t type);
    bool setStoredSha1(const std::wstring& hex, std::int32_t type);
    bool setStoredSha256(const std::wstring& hex, std::int32_t type, std::int32_t iterations);
    bool setStoredSha512(const std::wstring& hex, std::int32_t type, std::int32_t iterations);

    void setStoredDigest(std::string_view salt, const unsigned char (&digest)[16], std::int32_t type);
    void setStoredDigest(std::string_view salt, const unsigned char (&digest)[20], std::int32_t type);
    void setStoredDigest(std::string_view salt, const unsigned char (&digest)[32], std::int32_t type,
                         std::int32_t iterations);
    void setStoredDigest(std::string_view salt, const unsigned char (&digest)[64], std::int32_t type,
                         std::int32_t iterations);

    void setPlainText(const std::wstring& password);

    static std::wstring hashTypeToString(std::int32_t type);
    // Exact names only; anything else gives PBKDF2_HMAC_SHA256.
    static std::int32_t hashTypeFromString(const std::wstring& name);
    std::wstring getHashTypeName() const;
    static std::vector<std::int32_t> getSelectableHashTypes();
    static std::size_t saltLength(std::int32_t type);

    bool isEmpty() const { return value.empty(); }

    // Compares bytes, form and iterations; not lastChange or noExpire.
    bool operator==(const CPassword& other) const;
    bool operator!=(const CPassword& other) const { return !(*this == other); }

    std::vector<unsigned char> value;
    std::int32_t type = plain;
    std::int32_t iterations = 1;
    std::int64_t lastChange = 0; // seconds since 1970-01-01 UTC
    bool noExpire = false;

private:
    void assign(std::int32_t newType, std::int32_t newIterations, std::vector<unsigned char> bytes);
    bool setStoredHex(const std::wstring& hex, std::size_t digestLength, std::int32_t newType,
                      std::int32_t newIterations);
};
