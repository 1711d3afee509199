#pragma once
// The per-administrator settings of administrators that come from an
// outside authentication source (directory, single sign-on): their second
// factor and whether the web administration shows its sidebar. Native
// administrators keep the same two values in their own account.
//
// Settings are keyed by the source's id and then by the administrator's
// identifier within that source; both compare exactly (letter case counts).
// A source stays in the store when its last administrator is removed, and
// such a source is not written to the administrator accounts file.

#include "platform/Concurrency.h"
#include "shared/Security/MultiFactorAuthentication.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CAdminCustomSetting {
    CMultiFactorAuthentication twoFactor;
    bool showSidebar = true;

    bool operator==(const CAdminCustomSetting&) const = default;
};

// (source id, administrator identifier).
using AdminCustomSettingKey = std::pair<std::wstring, std::wstring>;
// The settings of one source, by administrator identifier.
using AdminCustomSettingEntries = std::vector<std::pair<std::wstring, CAdminCustomSetting>>;
// Every source's entries, by source id.
using AdminCustomSettingsBySource = std::map<std::wstring, AdminCustomSettingEntries>;

class IAdminCustomSettings {
public:
    virtual ~IAdminCustomSettings() = default;

    // The entries of one source, in identifier order; empty when the source
    // is not stored.
    virtual AdminCustomSettingEntries getAdminCustomSettings(const std::wstring& sourceId) = 0;
    virtual std::optional<CAdminCustomSetting> getAdminCustomSetting(const AdminCustomSettingKey& key) = 0;
    // One element per stored source, also for a source without entries.
    virtual AdminCustomSettingsBySource getAllAdminCustomSettings() = 0;
    // Replaces the whole store; of two entries for one administrator the
    // first is kept.
    virtual void setAllAdminCustomSettings(const AdminCustomSettingsBySource& settings) = 0;
    // Adds or overwrites one entry.
    virtual bool setAdminCustomSetting(const AdminCustomSettingKey& key, const CAdminCustomSetting& value) = 0;
    // Whether an entry was removed.
    virtual bool removeAdminCustomSetting(const AdminCustomSettingKey& key) = 0;
};

class CAdminCustomSettings : public IAdminCustomSettings {
public:
    CAdminCustomSettings() = default;
    CAdminCustomSettings(const CAdminCustomSettings&) = delete;
    CAdminCustomSettings& operator=(const CAdminCustomSettings&) = delete;

    AdminCustomSettingEntries getAdminCustomSettings(const std::wstring& sourceId) override;
    std::optional<CAdminCustomSetting> getAdminCustomSetting(const AdminCustomSettingKey& key) override;
    AdminCustomSettingsBySource getAllAdminCustomSettings() override;
    void setAllAdminCustomSettings(const AdminCustomSettingsBySource& settings) override;
    bool setAdminCustomSetting(const AdminCustomSettingKey& key, const CAdminCustomSetting& value) override;
    bool removeAdminCustomSetting(const AdminCustomSettingKey& key) override;

private:
    using Entries = std::map<std::wstring, CAdminCustomSetting>;

    static AdminCustomSettingEntries toList(const Entries& entries);

    // Guards m_settings; taken shared by the readers, exclusively by the
    // writers. Nothing is called out while it is held.
    Concurrency::reader_writer_lock m_lock;
    std::map<std::wstring, Entries> m_settings;
};
