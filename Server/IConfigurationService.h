#pragma once
// The server's live settings as every other part of the program sees them:
// typed reads and whole or partial changes of the one settings store, which
// the implementation guards with its own lock. Values always leave the
// service as copies.

#include "shared/Common/DbConfig.h"
#include "shared/Common/PasswordPolicy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class CConfig;

// A typed value for setTypedValues. The string alternative of std::string
// holds UTF-8 text.
using ConfigValue = std::variant<bool, std::wstring, std::string, std::int32_t, std::int64_t, std::uint32_t,
                                 std::uint64_t, double>;

class IConfigurationService {
public:
    virtual ~IConfigurationService() = default;

    // Copies the named keys the store holds into out; absent keys are skipped
    // and other entries of out stay. Always true.
    virtual bool getValues(const std::vector<std::wstring>& keys, CConfig& out) = 0;
    // Replaces every entry of out with a copy of the store. Always true.
    virtual bool getAllValues(CConfig& out) = 0;
    // Replaces the whole store (keys that in lacks are gone) and rebuilds the
    // prepared FTP replies in the same step.
    virtual void setConfiguration(const CConfig& in) = 0;
    // Stores each value as text, in order (a later pair for a key wins); the
    // prepared replies are left as they are.
    virtual void setTypedValues(const std::vector<std::pair<std::wstring, ConfigValue>>& values) = 0;
    // The plain text of a protected setting; empty when the key is absent or
    // empty. A stored text that does not decrypt is refused: the result is
    // empty and an ERROR is logged (findEncryptedString tells the cases apart).
    virtual std::wstring getEncryptedString(const std::wstring& key) = 0;
    // Stores the text protected; the empty text is stored as it is.
    virtual void setEncryptedString(const std::wstring& key, const std::wstring& plain) = 0;
    virtual CPasswordPolicy getPasswordPolicy() = 0;
    virtual CDbConfig getReportDatabaseSettings() = 0;
    virtual void setReportDatabaseSettings(const CDbConfig& settings) = 0;
    // "true" in any case or "1" is true; every other text and an absent key
    // false.
    virtual bool getBool(const std::wstring& key) = 0;
    // The leading decimal number of the text; 0 when absent or not a number.
    virtual std::int32_t getInt(const std::wstring& key) = 0;
    // The stored text; empty when absent.
    virtual std::wstring getString(const std::wstring& key) = 0;
    // Erases the key; an absent key changes nothing.
    virtual void removeValue(const std::wstring& key) = 0;
    // The plain text of a protected setting, or no value when the stored text
    // does not decrypt (damaged or protected with other key material).
    virtual std::optional<std::wstring> findEncryptedString(const std::wstring& key) = 0;
};
