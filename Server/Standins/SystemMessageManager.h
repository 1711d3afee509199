#pragma once
// Stand-in of the system message store until the messages exist: it keeps
// the muted message ids of the configuration ("system_messages.muted_msgids")
// and writes them back unchanged.

#include "Server/IConfigurationService.h"
#include "Server/Standins/StandinLog.h"

#include "platform/Concurrency.h"

#include <string>

class CSystemMessageManager {
public:
    static constexpr const wchar_t* kMutedKey = L"system_messages.muted_msgids";

    explicit CSystemMessageManager(IConfigurationService& configuration) : m_configuration(configuration) {}

    void loadMutedMessages()
    {
        const std::wstring muted = m_configuration.getString(kMutedKey);
        Concurrency::critical_section::scoped_lock guard(m_lock);
        m_muted = muted;
    }
    void saveMutedMessages()
    {
        std::wstring muted;
        {
            Concurrency::critical_section::scoped_lock guard(m_lock);
            muted = m_muted;
        }
        m_configuration.setTypedValues({{kMutedKey, ConfigValue(muted)}});
    }

private:
    IConfigurationService& m_configuration;
    Concurrency::critical_section m_lock; // guards m_muted
    std::wstring m_muted;
};
