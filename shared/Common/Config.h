#pragma once
// Typed key/value configuration. Keys are dotted wide names ("soap.port");
// every value is kept as wide text, printed by the typed setters and parsed
// by the typed getters, so any key may be read through any accessor.
//
// A CConfig value belongs to one thread at a time: it takes no lock. The
// live server configuration is shared only through the configuration
// service, which holds its own reader/writer lock around it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Orders keys by their UTF-16 code units, the order the stored settings
// files and every other reader of the configuration expect: no case
// folding, no locale. Characters above U+FFFF compare as their surrogate
// pairs, so they sort below U+E000..U+FFFF.
struct Utf16KeyLess {
    using is_transparent = void;
    bool operator()(std::wstring_view left, std::wstring_view right) const;
};

class CConfig {
public:
    using ValueMap = std::map<std::wstring, std::wstring, Utf16KeyLess>;

    CConfig() = default;
    CConfig(const CConfig&) = default;
    CConfig(CConfig&&) noexcept = default;
    CConfig& operator=(const CConfig&) = default;
    CConfig& operator=(CConfig&&) noexcept = default;
    virtual ~CConfig();

    // Stores every default value of the concrete configuration.
    virtual void initDefaults() = 0;

    // Getters never insert a key; an absent key reads as "", false or 0.
    // getBool follows the program's one truth rule (isTrueText): "true" in
    // any case or "1" is true, every other text false.
    std::wstring getString(std::wstring_view key) const;
    bool getBool(std::wstring_view key) const;
    int32_t getInt(std::wstring_view key) const;
    uint32_t getUInt(std::wstring_view key) const;
    long getLong(std::wstring_view key) const;
    int64_t getInt64(std::wstring_view key) const;
    double getDouble(std::wstring_view key) const;
    // The plain text of a protected value; empty when the key is absent or
    // empty, or when the stored text cannot be decrypted.
    std::wstring getEncryptedString(std::wstring_view key) const;
    // The same, telling a damaged value apart: no value when the stored text
    // is not empty but does not decrypt (not Base64, wrong length or
    // padding, not UTF-8), so a caller can refuse it instead of taking the
    // empty text or garbage for the secret.
    std::optional<std::wstring> findEncryptedString(std::wstring_view key) const;

    // True when the key is present, whatever its value.
    bool hasValue(std::wstring_view key) const;
    // True when the key is absent or holds the empty text.
    bool isEmpty(std::wstring_view key) const;

    // Setters insert the key or replace its value.
    void setString(std::wstring_view key, std::wstring_view value);
    void setBool(std::wstring_view key, bool value);
    void setInt(std::wstring_view key, int32_t value);
    void setUInt(std::wstring_view key, uint32_t value);
    void setLong(std::wstring_view key, long value);
    void setInt64(std::wstring_view key, int64_t value);
    void setDouble(std::wstring_view key, double value);
    // Seconds since 1970-01-01 UTC, stored in the asctime form
    // "Thu Jan 01 00:00:00 1970\n"; empty for a time outside 1970..3000.
    void setTime(std::wstring_view key, int64_t secondsSinceEpoch);
    // Stores the protected form of the text (the empty text stays empty).
    void setEncryptedString(std::wstring_view key, std::wstring_view plainText);

    // Erases the key; returns the number of entries erased (0 or 1).
    size_t removeValue(std::wstring_view key);
    void clear();

    // Every key and value, in key order.
    const ValueMap& getValues() const { return m_values; }

private:
    const std::wstring* findValue(std::wstring_view key) const;

    ValueMap m_values;
};

// Decimal text of a signed 64-bit value, as CConfig::setInt64 writes it.
std::wstring int64ToString(int64_t value);
// Text of a double, as CConfig::setDouble writes it: the classic locale's
// general format with six significant digits ("0.1", "1.23457e+06").
std::wstring doubleToString(double value);
