#include "ServerAPI/AuthConfig.h"

#include "shared/Common/Utility.h"

CAuthConfig::CAuthConfig(std::wstring name) : m_id(CUtility::createGuidString()), m_name(std::move(name)) {}

void CAuthConfig::onGroupRenamed(const std::wstring&, const std::wstring&) {}

GroupUseDescription CAuthConfig::describeGroupUse(const std::wstring&) const
{
    return {};
}

std::wstring CAuthConfig::groupUsePrefix() const
{
    return getName() + L" Config: '" + getSummary();
}

std::wstring CAuthConfig::summaryOf(const std::wstring& label, const std::wstring& place)
{
    if (label.empty())
        return place;
    if (place.empty())
        return label;
    return label + L" (" + place + L")";
}

void CAuthConfig::renameMappedGroup(AuthMappingTable& table, const std::wstring& oldName, const std::wstring& newName)
{
    for (auto& entry : table) {
        if (equalsIgnoreCase(entry.second, oldName))
            entry.second = newName;
    }
}
