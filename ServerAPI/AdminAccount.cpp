#include "ServerAPI/AdminAccount.h"

#include "shared/Common/Utility.h"

#include <ctime>

namespace {

// The rights in display order ("Users" before "IP").
struct AdminRightName {
    std::uint32_t bit;
    const wchar_t* name;
};
constexpr AdminRightName kAdminRightNames[] = {
    {adminperm::kControl, L"Control"}, {adminperm::kConfigure, L"Configure"},
    {adminperm::kUsers, L"Users"},     {adminperm::kIp, L"IP"},
    {adminperm::kEvents, L"Events"},   {adminperm::kReports, L"Reports"},
    {adminperm::kLocalization, L"Localization"},
};
constexpr const wchar_t* kPrimaryRightName = L"Primary Admin with Full Access";

} // namespace

CAdminAccountCommon::CAdminAccountCommon(std::wstring guid, std::wstring authSource, std::wstring name,
                                         std::uint32_t permissions, const CMultiFactorAuthenticationSettings& mfa)
    : m_guid(std::move(guid)), m_authSource(std::move(authSource)), m_name(std::move(name)),
      m_permissions(permissions), m_mfa(mfa)
{
}

void CAdminAccountCommon::setPermission(std::uint32_t mask, bool on)
{
    if (on)
        m_permissions |= mask;
    else
        m_permissions &= ~mask;
}

CAdminAccountImplNative::CAdminAccountImplNative(const std::wstring& name, const CPassword& password,
                                                 std::uint32_t permissions)
    : CAdminAccountCommon(CUtility::createGuidString(), kNativeAdminAuthId, name, permissions,
                          CMultiFactorAuthenticationSettings{}),
      m_password(password)
{
}

void CAdminAccountImplNative::setPassword(const CPassword& password)
{
    m_oldPasswords.insert(m_oldPasswords.begin(), password);
    m_password = password;
}

CAdminAccountImplDirectory::CAdminAccountImplDirectory(const std::wstring& guid, const std::wstring& authSource,
                                                       const std::wstring& objectType, const std::wstring& objectDn,
                                                       std::uint32_t permissions,
                                                       const CMultiFactorAuthenticationSettings& mfa)
    : CAdminAccountCommon(guid, authSource, L"", permissions, mfa), m_objectType(objectType), m_objectDn(objectDn)
{
}

CPassword CAdminAccountImplDirectory::getPassword() const
{
    CPassword none;
    none.lastChange = static_cast<std::int64_t>(std::time(nullptr));
    return none;
}

CAdminAccount::CAdminAccount(const CAdminAccount& other)
{
    if (const auto* native = other.asNative())
        m_account = std::make_unique<CAdminAccountImplNative>(*native);
    else if (const auto* directory = other.asDirectory())
        m_account = std::make_unique<CAdminAccountImplDirectory>(*directory);
}

CAdminAccount& CAdminAccount::operator=(const CAdminAccount& other)
{
    if (this != &other) {
        CAdminAccount copy(other);
        m_account = std::move(copy.m_account);
    }
    return *this;
}

const CAdminAccountImplNative* CAdminAccount::asNative() const
{
    return dynamic_cast<const CAdminAccountImplNative*>(m_account.get());
}

const CAdminAccountImplDirectory* CAdminAccount::asDirectory() const
{
    return dynamic_cast<const CAdminAccountImplDirectory*>(m_account.get());
}

bool isUnsetAdminPassword(const CPassword& password)
{
    if (password.isEmpty())
        return true;
    if (password.type != CPassword::plain)
        return false;
    std::wstring clear;
    password.getStoredValue(clear);
    return clear.empty();
}

CAdminAccount makeNativeAdmin(const std::wstring& name, const CPassword& password, std::uint32_t permissions)
{
    return CAdminAccount(std::make_unique<CAdminAccountImplNative>(name, password, permissions));
}

CAdminAccount makeDirectoryAdmin(const std::wstring& guid, const std::wstring& authSource,
                                 const std::wstring& objectType, const std::wstring& objectDn,
                                 std::uint32_t permissions, const CMultiFactorAuthenticationSettings& mfa)
{
    return CAdminAccount(
        std::make_unique<CAdminAccountImplDirectory>(guid, authSource, objectType, objectDn, permissions, mfa));
}

std::wstring makePermissionLabel(const std::wstring& name, bool html, bool primary)
{
    if (html)
        return (primary ? L"<span class=\"label label-vd text-teal\">" : L"<span class=\"label label-vd\">") + name +
               L"</span>";
    return primary ? L"[" + name + L"]" : name;
}

std::wstring getAdminPermissionNames(const IAdminAccount& account, bool html)
{
    if (account.hasPermissions(adminperm::kPrimary))
        return makePermissionLabel(kPrimaryRightName, html, true);
    std::wstring names;
    for (const AdminRightName& right : kAdminRightNames) {
        if (!account.hasPermissions(right.bit))
            continue;
        if (!names.empty())
            names += html ? L"&nbsp;" : L", ";
        names += makePermissionLabel(right.name, html, false);
    }
    return names;
}
