#include "ServerAPI/AdminXMLSerializer.h"

#include "ServerAPI/AccountXmlMapping.h"
#include "ServerAPI/AdminCustomSettings.h"
#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/Utility.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

using namespace serialize;
using soapvalue::newValue;

namespace {

constexpr const wchar_t* kAdminFileVersion = L"1.0";

// The accounts and settings of one document.
struct AdminFileData {
    std::vector<CAdminAccount> accounts;
    AdminCustomSettingsBySource settings;
};

// The administrator accounts file for the data file frame: ns1-prefixed
// graph writer; the file is always indented, the text on request; a missing
// file changes nothing; a file that does not read is copied aside and never
// rewritten here.
CDataFileDescription adminFileDescription(bool indent)
{
    CDataFileDescription d;
    d.fileWritePrefix = L"Admin accounts file write error : ";
    d.streamWritePrefix = L"Admin accounts serialize XML to stream error: ";
    d.streamReadPrefix = L"Admin accounts serialize XML from stream error: ";
    d.fileReadPrefix = L"Admin accounts read XML file error: ";
    d.missingMessage = L"The admin accounts file does not exist";
    d.backupKind = L"admin accounts";
    d.writerSet = DataFileWriterSet::Graph;
    d.missing = DataFileMissing::KeepCollection;
    d.indentFile = true;
    d.indentString = indent;
    return d;
}

// ---- Writing ----

ns1__AdminPermissions* permissionsToXml(soap* ctx, std::uint32_t mask)
{
    ns1__AdminPermissions* record = soap_new_ns1__AdminPermissions(ctx);
    if (!record)
        return nullptr;
    const auto has = [mask](std::uint32_t bit) { return (mask & bit) == bit; };
    record->modifyControl = has(adminperm::kControl);
    record->modifyConfig = has(adminperm::kConfigure);
    record->modifyUsers = has(adminperm::kUsers);
    record->modifyLDAP = has(adminperm::kUsers);
    record->modifyAD = has(adminperm::kUsers);
    record->modifyIP = has(adminperm::kIp);
    record->modifyEvents = has(adminperm::kEvents);
    record->modifyReports = has(adminperm::kReports);
    record->modifyLocalization = has(adminperm::kLocalization);
    return record;
}

ns1__AdminUiSettings* uiSettingsToXml(soap* ctx, bool showSidebar)
{
    ns1__AdminUiSettings* record = soap_new_ns1__AdminUiSettings(ctx);
    if (record)
        record->showSidebar = newValue(ctx, showSidebar);
    return record;
}

// The members of the base record; false when the context ran out of memory.
bool fillAdminConfig(soap* ctx, ns1__AdminConfig& record, const IAdminAccount& account, const std::wstring& authSource)
{
    record.guid = account.getId();
    record.name = account.getName();
    record.desc = CXmlTranslator::getOptionalString(ctx, account.getDescription());
    record.authSource = authSource;
    record.permissions = permissionsToXml(ctx, account.getPermissions());
    record.mfa = CXmlTranslator::getMultiFactorAuthenticationSettings(ctx,
                                                                      accountXml::toMfaOptions(account.getMfaSettings()));
    return record.permissions && record.mfa;
}

ns1__AdminConfig* nativeToXml(soap* ctx, const CAdminAccountImplNative& account)
{
    ns1__NativeAdminByName* record = soap_new_ns1__NativeAdminByName(ctx);
    if (!record || !fillAdminConfig(ctx, *record, account, kNativeAdminAuthId))
        return nullptr;
    record->password = soap_new_ns1__Password(ctx);
    record->oldPasswords = soap_new_ns1__passwordList(ctx);
    if (!record->password || !record->oldPasswords)
        return nullptr;
    CXmlTranslator::getAdminPassword(ctx, record->password, account.getPassword());
    for (const CPassword& old : account.getPasswordHistory()) {
        ns1__Password* entry = soap_new_ns1__Password(ctx);
        if (!entry)
            return nullptr;
        CXmlTranslator::getAdminPassword(ctx, entry, old);
        record->oldPasswords->password.push_back(entry);
    }
    record->primary = account.hasPermissions(adminperm::kPrimary);
    record->twoFactor = CXmlTranslator::getMultiFactorAuthentication(ctx, account.getTwoFactorSettings());
    record->uiSettings = uiSettingsToXml(ctx, account.getShowSidebar());
    return record->twoFactor && record->uiSettings ? record : nullptr;
}

ns1__AdminConfig* directoryToXml(soap* ctx, const CAdminAccountImplDirectory& account)
{
    ns1__DirectoryAdminByDn* record = soap_new_ns1__DirectoryAdminByDn(ctx);
    if (!record || !fillAdminConfig(ctx, *record, account, account.getAuthId()))
        return nullptr;
    record->objectType = account.getObjectType();
    record->objectDn = account.getObjectDn();
    return record;
}

// One source element per source with at least one administrator.
ns1__AuthSourceData* settingsToXml(soap* ctx, const AdminCustomSettingsBySource& settings)
{
    ns1__AuthSourceData* data = soap_new_ns1__AuthSourceData(ctx);
    if (!data)
        return nullptr;
    for (const auto& [sourceId, entries] : settings) {
        if (entries.empty())
            continue;
        ns1__AuthSourceDataEntry* source = soap_new_ns1__AuthSourceDataEntry(ctx);
        if (!source)
            return nullptr;
        source->guid = sourceId;
        for (const auto& [identifier, value] : entries) {
            ns1__AdminCustomSettingEntry* entry = soap_new_ns1__AdminCustomSettingEntry(ctx);
            if (!entry)
                return nullptr;
            entry->adminIdentifier = identifier;
            entry->twoFactor = CXmlTranslator::getMultiFactorAuthentication(ctx, value.twoFactor);
            entry->uiSettings = uiSettingsToXml(ctx, value.showSidebar);
            if (!entry->twoFactor || !entry->uiSettings)
                return nullptr;
            source->adminCustomSetting.push_back(entry);
        }
        data->authenticationSource.push_back(source);
    }
    return data;
}

bool buildDocument(soap* ctx, const AdminFileData& data, ns1__AdminAccountType& root)
{
    root.version = kAdminFileVersion;
    root.admins = soap_new_ns1__admins(ctx);
    root.adminConfigs = soap_new_ns1__AdminConfigList(ctx);
    if (!root.admins || !root.adminConfigs)
        return false;
    for (const CAdminAccount& account : data.accounts) {
        ns1__AdminConfig* record = nullptr;
        if (const auto* native = account.asNative())
            record = nativeToXml(ctx, *native);
        else if (const auto* directory = account.asDirectory())
            record = directoryToXml(ctx, *directory);
        else
            continue;
        if (!record)
            return false;
        root.adminConfigs->admin.push_back(record);
    }
    root.authSourceData = settingsToXml(ctx, data.settings);
    return root.authSourceData != nullptr;
}

// ---- Reading ----

std::uint32_t permissionsFromFlags(bool control, bool config, bool users, bool ldap, bool ad, bool ip, bool events,
                                   bool reports, bool localization)
{
    std::uint32_t mask = 0;
    if (control)
        mask |= adminperm::kControl;
    if (config)
        mask |= adminperm::kConfigure;
    if (ip)
        mask |= adminperm::kIp;
    if (users || ldap || ad)
        mask |= adminperm::kUsers;
    if (events)
        mask |= adminperm::kEvents;
    if (reports)
        mask |= adminperm::kReports;
    if (localization)
        mask |= adminperm::kLocalization;
    return mask;
}

std::uint32_t permissionsFromXml(const ns1__AdminPermissions* record)
{
    if (!record)
        return 0;
    return permissionsFromFlags(record->modifyControl, record->modifyConfig, record->modifyUsers, record->modifyLDAP,
                                record->modifyAD, record->modifyIP, record->modifyEvents, record->modifyReports,
                                record->modifyLocalization);
}

CMultiFactorAuthenticationSettings mfaFromXml(const ns1__MultiFactorAuthenticationSettings* record)
{
    MfaOptions options = accountXml::toMfaOptions(CMultiFactorAuthenticationSettings{});
    CXmlTranslator::getMultiFactorAuthenticationSettings(options, record);
    return accountXml::fromMfaOptions(options);
}

CMultiFactorAuthentication twoFactorFromXml(const ns1__MultiFactorAuthentication* record)
{
    CMultiFactorAuthentication twoFactor;
    CXmlTranslator::getMultiFactorAuthentication(twoFactor, record);
    return twoFactor;
}

bool showSidebarFromXml(const ns1__AdminUiSettings* record)
{
    return !record || !record->showSidebar || *record->showSidebar;
}

// An empty password in clear reads as no password.
CPassword passwordFromXml(const ns1__Password* record)
{
    CPassword password;
    CXmlTranslator::getPassword(password, record);
    if (isUnsetAdminPassword(password)) {
        CPassword none(password.noExpire);
        none.lastChange = password.lastChange;
        return none;
    }
    return password;
}

// The first `limit` previous passwords, newest first.
std::vector<CPassword> historyFromXml(const ns1__passwordList* record, std::uint64_t limit)
{
    std::vector<CPassword> history;
    if (!record)
        return history;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(record->password.size())));
    for (std::size_t i = 0; i < count; ++i)
        history.push_back(passwordFromXml(record->password[i]));
    return history;
}

// A native account from what both native layouts carry.
CAdminAccount makeNativeFromXml(const std::wstring& guid, const std::wstring& name, const std::wstring& desc,
                                const ns1__Password* password, const ns1__passwordList* history, std::uint32_t mask,
                                const ns1__MultiFactorAuthenticationSettings* mfa,
                                const ns1__MultiFactorAuthentication* twoFactor, const ns1__AdminUiSettings* ui,
                                std::uint64_t historyLimit)
{
    CAdminAccount account = makeNativeAdmin(name, passwordFromXml(password), mask);
    account->setId(guid);
    account->setDescription(desc);
    account->setPasswordHistory(historyFromXml(history, historyLimit));
    account->setMfaSettings(mfaFromXml(mfa));
    account->setTwoFactorSettings(twoFactorFromXml(twoFactor));
    account->setShowSidebar(showSidebarFromXml(ui));
    return account;
}

CAdminAccount legacyFromXml(const ns1__admin& record, std::uint64_t historyLimit)
{
    std::uint32_t mask = permissionsFromFlags(record.modifyControl, record.modifyConfig, record.modifyUsers,
                                              record.modifyLDAP, record.modifyAD, record.modifyIP, record.modifyEvents,
                                              record.modifyReports,
                                              record.modifyLocalization && *record.modifyLocalization);
    if (record.primary && *record.primary)
        mask |= adminperm::kPrimary;
    return makeNativeFromXml(CUtility::createGuidString(), CXmlTranslator::getString(record.name),
                             CXmlTranslator::getString(record.desc), record.password, record.oldPasswords, mask,
                             record.mfa, record.twoFactor, record.uiSettings, historyLimit);
}

// Null for a record of the base class, which carries no account.
bool adminFromXml(const ns1__AdminConfig& record, std::uint64_t historyLimit, CAdminAccount& account)
{
    if (const auto* native = dynamic_cast<const ns1__NativeAdminByName*>(&record)) {
        std::uint32_t mask = permissionsFromXml(native->permissions);
        if (native->primary)
            mask |= adminperm::kPrimary;
        account = makeNativeFromXml(native->guid, native->name, CXmlTranslator::getString(native->desc),
                                    native->password, native->oldPasswords, mask, native->mfa, native->twoFactor,
                                    native->uiSettings, historyLimit);
        account->setAuthId(native->authSource);
        return true;
    }
    if (const auto* directory = dynamic_cast<const ns1__DirectoryAdminByDn*>(&record)) {
        account = makeDirectoryAdmin(directory->guid, directory->authSource, directory->objectType,
                                     directory->objectDn, permissionsFromXml(directory->permissions),
                                     mfaFromXml(directory->mfa));
        account->setName(directory->name);
        account->setDescription(CXmlTranslator::getString(directory->desc));
        return true;
    }
    return false;
}

// Of two entries for one administrator of a source the later one counts.
AdminCustomSettingsBySource settingsFromXml(const ns1__AuthSourceData* data)
{
    AdminCustomSettingsBySource settings;
    if (!data)
        return settings;
    std::map<std::wstring, std::map<std::wstring, CAdminCustomSetting>> bySource;
    for (const ns1__AuthSourceDataEntry* source : data->authenticationSource) {
        if (!source)
            continue;
        auto& entries = bySource[source->guid];
        for (const ns1__AdminCustomSettingEntry* entry : source->adminCustomSetting) {
            if (!entry)
                continue;
            entries[entry->adminIdentifier] =
                CAdminCustomSetting{twoFactorFromXml(entry->twoFactor), showSidebarFromXml(entry->uiSettings)};
        }
    }
    for (const auto& [sourceId, entries] : bySource)
        settings.emplace(sourceId, AdminCustomSettingEntries(entries.begin(), entries.end()));
    return settings;
}

bool convertDocument(const ns1__AdminAccountType& root, std::uint64_t historyLimit, AdminFileData& data)
{
    if (root.admins) {
        for (const ns1__admin* record : root.admins->admin)
            if (record)
                data.accounts.push_back(legacyFromXml(*record, historyLimit));
    }
    if (root.adminConfigs) {
        for (const ns1__AdminConfig* record : root.adminConfigs->admin) {
            CAdminAccount account;
            if (record && adminFromXml(*record, historyLimit, account))
                data.accounts.push_back(std::move(account));
        }
    }
    data.settings = settingsFromXml(root.authSourceData);
    return true;
}

using AdminFileFrame = CDataFileFrame<ns1__AdminAccountType, AdminFileData>;

AdminFileFrame adminFileFrame(bool indent, std::uint64_t historyLimit)
{
    return AdminFileFrame(adminFileDescription(indent), buildDocument,
                          [historyLimit](const ns1__AdminAccountType& root, AdminFileData& data) {
                              return convertDocument(root, historyLimit, data);
                          });
}

AdminFileData snapshot(const std::vector<CAdminAccount>& accounts, CAdminCustomSettings& settings)
{
    return AdminFileData{accounts, settings.getAllAdminCustomSettings()};
}

void takeOver(AdminFileData& data, std::vector<CAdminAccount>& accounts, CAdminCustomSettings& settings)
{
    accounts = std::move(data.accounts);
    settings.setAllAdminCustomSettings(data.settings);
}

} // namespace

bool CAdminXMLSerializer::serializeXMLToFile(const std::vector<CAdminAccount>& accounts,
                                             CAdminCustomSettings& settings, const std::wstring& path, bool)
{
    return adminFileFrame(false, 0).toFile(snapshot(accounts, settings), path);
}

bool CAdminXMLSerializer::serializeXMLToStream(const std::vector<CAdminAccount>& accounts,
                                               CAdminCustomSettings& settings, std::ostream& out, bool indent)
{
    return adminFileFrame(indent, 0).toStream(snapshot(accounts, settings), out, indent);
}

bool CAdminXMLSerializer::serializeXMLToString(const std::vector<CAdminAccount>& accounts,
                                               CAdminCustomSettings& settings, std::wstring& text, bool indent)
{
    return adminFileFrame(indent, 0).toString(snapshot(accounts, settings), text);
}

CDataFileReadResult CAdminXMLSerializer::readFile(const std::wstring& path, std::vector<CAdminAccount>& accounts,
                                                  CAdminCustomSettings& settings, std::uint64_t historyLimit)
{
    AdminFileData data;
    const CDataFileReadResult result = adminFileFrame(false, historyLimit).fromFile(path, data);
    if (result.loaded())
        takeOver(data, accounts, settings);
    return result;
}

xmlSerializer::XmlOpenResult CAdminXMLSerializer::serializeXMLFromFile(const std::wstring& path,
                                                                       std::vector<CAdminAccount>& accounts,
                                                                       CAdminCustomSettings& settings,
                                                                       std::uint64_t historyLimit)
{
    const CDataFileReadResult result = readFile(path, accounts, settings, historyLimit);
    if (result.loaded())
        return xmlSerializer::Success;
    return result.status == CDataFileReadResult::Missing ? xmlSerializer::FileNotFound : xmlSerializer::LoadFailed;
}

bool CAdminXMLSerializer::serializeXMLFromStream(std::istream& in, std::vector<CAdminAccount>& accounts,
                                                 CAdminCustomSettings& settings, std::uint64_t historyLimit)
{
    AdminFileData data;
    if (!adminFileFrame(false, historyLimit).fromStream(in, data))
        return false;
    takeOver(data, accounts, settings);
    return true;
}

bool CAdminXMLSerializer::serializeXMLFromString(const std::wstring& text, std::vector<CAdminAccount>& accounts,
                                                 CAdminCustomSettings& settings, std::uint64_t historyLimit)
{
    AdminFileData data;
    if (!adminFileFrame(false, historyLimit).fromString(text, data))
        return false;
    takeOver(data, accounts, settings);
    return true;
}
