#include "ServerAPI/AdminCustomSettings.h"

AdminCustomSettingEntries CAdminCustomSettings::toList(const Entries& entries)
{
    return AdminCustomSettingEntries(entries.begin(), entries.end());
}

AdminCustomSettingEntries CAdminCustomSettings::getAdminCustomSettings(const std::wstring& sourceId)
{
    Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    const auto source = m_settings.find(sourceId);
    return source == m_settings.end() ? AdminCustomSettingEntries{} : toList(source->second);
}

std::optional<CAdminCustomSetting> CAdminCustomSettings::getAdminCustomSetting(const AdminCustomSettingKey& key)
{
    Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    const auto source = m_settings.find(key.first);
    if (source == m_settings.end())
        return std::nullopt;
    const auto entry = source->second.find(key.second);
    if (entry == source->second.end())
        return std::nullopt;
    return entry->second;
}

AdminCustomSettingsBySource CAdminCustomSettings::getAllAdminCustomSettings()
{
    Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    AdminCustomSettingsBySource all;
    for (const auto& [sourceId, entries] : m_settings)
        all.emplace(sourceId, toList(entries));
    return all;
}

void CAdminCustomSettings::setAllAdminCustomSettings(const AdminCustomSettingsBySource& settings)
{
    Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_settings.clear();
    for (const auto& [sourceId, entries] : settings) {
        Entries& stored = m_settings[sourceId];
        for (const auto& [identifier, value] : entries)
            stored.emplace(identifier, value); // a second entry for one administrator is ignored
    }
}

bool CAdminCustomSettings::setAdminCustomSetting(const AdminCustomSettingKey& key, const CAdminCustomSetting& value)
{
    Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_settings[key.first][key.second] = value;
    return true;
}

bool CAdminCustomSettings::removeAdminCustomSetting(const AdminCustomSettingKey& key)
{
    Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    const auto source = m_settings.find(key.first);
    return source != m_settings.end() && source->second.erase(key.second) > 0;
}
