#include "ServerAPI/UserXMLSerializer.h"

#include "ServerAPI/AccountXmlMapping.h"
#include "ServerAPI/XmlProfile.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <chrono>
#include <utility>

using namespace serialize;
using accountXml::newValue;

namespace {

constexpr float kProfilesVersion = 2.0F;

CDataFileDescription usersFileDescription()
{
    CDataFileDescription description;
    description.fileWritePrefix = L"Users file write error : ";
    description.streamWritePrefix = L"User accounts serialize XML to stream error: ";
    description.streamReadPrefix = L"User accounts serialize XML from stream error: ";
    description.fileReadPrefix = L"Users file read error : ";
    description.missingMessage = L"The user accounts file does not exist";
    description.backupKind = L"users";
    description.writerSet = DataFileWriterSet::GraphDefaultNamespace;
    description.missing = DataFileMissing::KeepCollection;
    description.indentFile = true;
    description.indentString = false;
    return description;
}

// Seconds since `start`, for the DEBUG timing lines.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(micros) / 1000000.0;
}

std::int32_t priorityOf(UserPropertyPriority priority)
{
    return priority == UserPropertyPriority::group ? CXmlTranslator::kPriorityGroup : CXmlTranslator::kPriorityUser;
}

UserPropertyPriority priorityFrom(std::int32_t priority)
{
    return priority == CXmlTranslator::kPriorityGroup ? UserPropertyPriority::group : UserPropertyPriority::user;
}

// The "priority" attribute as the file spells it; empty when absent.
std::wstring priorityText(const enum ns1__UserPropertyPriority* priority)
{
    if (!priority)
        return {};
    return *priority == ns1__UserPropertyPriority__group ? L"group" : L"user";
}

// Whether the account element names at least one group in its groupList.
bool listsGroup(const ns1__user& user)
{
    return user.groupList && !user.groupList->group.empty();
}

// A setting's own "priority" attribute: the group's value only when the
// account lists a group.
UserPropertyPriority priorityOfAttribute(const enum ns1__UserPropertyPriority* priority, const ns1__user& user)
{
    return CXmlProfile::isGroupPriority(priorityText(priority), listsGroup(user)) ? UserPropertyPriority::group
                                                                                 : UserPropertyPriority::user;
}

// ---------------------------------------------------------------------------
// Writing one account

// A setting wrapper of type Record filled by the translator; null when the
// context runs out of memory.
template <class Record, class Value>
Record* newProperty(soap* ctx, Record* (*allocate)(soap*, int), const UserProperty<Value>& property)
{
    Record* record = allocate(ctx, -1);
    if (record)
        CXmlTranslator::getUserProperty(ctx, record, property.value, priorityOf(property.priority));
    return record;
}

ns1__groupList* newGroupList(soap* ctx, const std::vector<std::wstring>& names)
{
    ns1__groupList* list = soap_new_ns1__groupList(ctx);
    if (!list)
        return nullptr;
    for (const std::wstring& name : names) {
        ns1__groupMember* member = soap_new_ns1__groupMember(ctx);
        if (!member)
            return list;
        member->name = name;
        list->group.push_back(member);
    }
    return list;
}

void buildUserAttributes(soap* ctx, const CUserAccount& account, ns1__user& user)
{
    user.name = CXmlTranslator::getOptionalString(ctx, account.name);
    user.fname = CXmlTranslator::getOptionalString(ctx, account.fname);
    user.sname = CXmlTranslator::getOptionalString(ctx, account.sname);
    user.email = CXmlTranslator::getOptionalString(ctx, account.email);
    user.tel = CXmlTranslator::getOptionalString(ctx, account.tel);
    user.mobile = CXmlTranslator::getOptionalString(ctx, account.mobile);
    user.desc = CXmlTranslator::getOptionalString(ctx, account.desc);
    if (account.lastLogin > 0)
        user.lastLogin = newValue<time_t>(ctx, static_cast<time_t>(account.lastLogin));
    user.lastLoginIP = soap_new_std__wstring(ctx);
    if (user.lastLoginIP)
        *user.lastLoginIP = account.getLastLoginIpText();
    if (account.getCreateDate() > 0)
        user.createDate = newValue<time_t>(ctx, static_cast<time_t>(account.getCreateDate()));
    if (account.getNotifiedExpiringPassword())
        user.notifiedExpiringPassword = CXmlTranslator::getOptionalBool(ctx, true);
    if (account.requirePasswordChange)
        user.requirePasswordChange = CXmlTranslator::getOptionalBool(ctx, true);
}

void buildUserPasswords(soap* ctx, const CUserAccount& account, ns1__user& user)
{
    user.password = soap_new_ns1__Password(ctx);
    if (user.password)
        CXmlTranslator::getUserPassword(ctx, user.password, account.getPassword());
    user.oldPasswords = soap_new_ns1__passwordList(ctx);
    if (!user.oldPasswords)
        return;
    for (const CPassword& old : account.getPasswordHistory(false)) {
        ns1__Password* record = soap_new_ns1__Password(ctx);
        if (!record)
            return;
        CXmlTranslator::getUserPassword(ctx, record, old);
        user.oldPasswords->password.push_back(record);
    }
}

void buildUserSettings(soap* ctx, const CUserAccount& account, bool embedKeyFiles, ns1__user& user)
{
    const auto& auth = account.authenticationSettings;
    user.authenticationSettings = soap_new_ns1__UserPropertyAuthentication3(ctx);
    if (user.authenticationSettings)
        CXmlTranslator::getUserPropertyAuthentication(ctx, user.authenticationSettings,
                                                      accountXml::toXmlSsh(auth.value.ssh),
                                                      accountXml::toMfaOptions(auth.value.mfa),
                                                      priorityOf(auth.priority), embedKeyFiles);

    user.isAllowPasswordChange = newProperty(ctx, &soap_new_ns1__UserPropertyBool, account.isAllowPasswordChange);
    user.isAnonymous = newProperty(ctx, &soap_new_ns1__UserPropertyBool, account.isAnonymous);
    user.isSimpleDirectoryMode = newProperty(ctx, &soap_new_ns1__UserPropertyBool, account.isSimpleDirectoryMode);
    user.isDisabled = newProperty(ctx, &soap_new_ns1__UserPropertyBool, account.isDisabled);
    user.maxLoginsAllowed = newProperty(ctx, &soap_new_ns1__UserPropertyInt, account.maxLoginsAllowed);
    user.requireSecureControl = newProperty(ctx, &soap_new_ns1__UserPropertyBool, account.requireSecureControl);
    user.requireSecureData = newProperty(ctx, &soap_new_ns1__UserPropertyBool, account.requireSecureData);
    user.disableAfterTime = newProperty(ctx, &soap_new_ns1__UserPropertyDateTime, account.disableAfterTime);
    user.maxUploadFilesize = newProperty(ctx, &soap_new_ns1__UserPropertyULong, account.maxUploadFilesize);

    user.protocols = soap_new_ns1__ProtocolsAllowed(ctx);
    if (user.protocols)
        CXmlTranslator::getProtocolsAllowed(ctx, user.protocols, account.protocols.value,
                                            priorityOf(account.protocols.priority));

    user.ipAllowedList = soap_new_ns1__UserPropertyString(ctx);
    if (user.ipAllowedList) {
        user.ipAllowedList->value = soap_new_std__wstring(ctx);
        if (user.ipAllowedList->value)
            *user.ipAllowedList->value = accountXml::joinIpList(account.ipAllowedList.value);
        user.ipAllowedList->priority = newValue(ctx, account.ipAllowedList.priority == UserPropertyPriority::group
                                                         ? ns1__UserPropertyPriority__group
                                                         : ns1__UserPropertyPriority__user);
    }
}

void buildUserGroups(soap* ctx, const CUserAccount& account, ns1__user& user)
{
    if (account.hasGroup())
        user.groupList = newGroupList(ctx, {account.getGroupName()});
    if (account.hasSecondaryGroups()) {
        std::vector<std::wstring> names;
        for (const auto& entry : account.getSecondaryGroups())
            names.push_back(entry.first);
        user.secondaryGroupList = newGroupList(ctx, names);
    }
}

ns1__user* buildUser(soap* ctx, const CUserAccount& account, bool embedKeyFiles)
{
    ns1__user* user = soap_new_ns1__user(ctx);
    if (!user)
        return nullptr;
    buildUserAttributes(ctx, account, *user);
    buildUserPasswords(ctx, account, *user);
    buildUserSettings(ctx, account, embedKeyFiles, *user);
    buildUserGroups(ctx, account, *user);
    user->rootList = accountXml::buildDirectoryList(ctx, account.getRootList());
    return user;
}

bool buildUsersDocument(soap* ctx, const UserMap& users, bool embedKeyFiles, ns1__UserAccountType& root)
{
    root.profiles = soap_new_ns1__profiles(ctx);
    if (!root.profiles)
        return false;
    root.profiles->version = newValue(ctx, kProfilesVersion);
    for (const auto& entry : users) {
        ns1__user* user = buildUser(ctx, entry.second, embedKeyFiles);
        if (!user)
            return false;
        root.profiles->user.push_back(user);
    }
    return ctx->error == SOAP_OK;
}

// ---------------------------------------------------------------------------
// Reading one account

// A boolean, int, unsigned or time setting: with the element and its value,
// the value and the priority it holds ("user" when the attribute is absent);
// with the element but without a value, 0 and the has-group priority;
// without the element, the account's default value and the has-group
// priority.
template <class Value, class Record>
void readProperty(UserProperty<Value>& property, const Record* record, std::int32_t hasGroupPriority,
                  const ns1__user& user)
{
    property.priority = priorityFrom(hasGroupPriority);
    if (!record)
        return;
    auto value = static_cast<Value>(property.value);
    std::int32_t priority = CXmlTranslator::kPriorityUser;
    CXmlTranslator::getUserProperty(value, priority, record, hasGroupPriority);
    property.value = value;
    property.priority = record->value ? priorityOfAttribute(record->priority, user) : priorityFrom(priority);
}

void readUserAttributes(const ns1__user& user, CUserAccount& account)
{
    account.name = CXmlTranslator::getString(user.name);
    account.fname = CXmlTranslator::getString(user.fname);
    account.sname = CXmlTranslator::getString(user.sname);
    account.email = CXmlTranslator::getString(user.email);
    account.tel = CXmlTranslator::getString(user.tel);
    account.mobile = CXmlTranslator::getString(user.mobile);
    account.desc = CXmlTranslator::getString(user.desc);
    if (user.lastLogin)
        account.lastLogin = static_cast<std::int64_t>(*user.lastLogin);
    if (user.lastLoginIP)
        account.setLastLoginIP(*user.lastLoginIP);
    if (user.createDate)
        account.setCreateDate(static_cast<std::int64_t>(*user.createDate));
    account.setNotifiedExpiringPassword(user.notifiedExpiringPassword && *user.notifiedExpiringPassword);
    account.requirePasswordChange = user.requirePasswordChange && *user.requirePasswordChange;
}

// The group is the last entry of groupList; further groups replace the set.
void readUserGroups(const ns1__user& user, CUserAccount& account)
{
    std::wstring groupName;
    if (user.groupList) {
        for (const ns1__groupMember* member : user.groupList->group)
            if (member)
                groupName = member->name;
    }
    account.setGroup(groupName, false);
    account.clearSecondaryGroups();
    if (user.secondaryGroupList) {
        for (const ns1__groupMember* member : user.secondaryGroupList->group)
            if (member)
                account.addSecondaryGroup(member->name);
    }
}

// The settings start as allowed, not required, SSH "if enabled".
CMultiFactorAuthenticationSettings startingMfaSettings()
{
    return CMultiFactorAuthenticationSettings{};
}

// The authentication setting from the first form present: the current one,
// the second, the oldest; without any, the account's default with the
// has-group priority.
void readUserAuthentication(const ns1__user& user, const std::wstring& dataFolder, std::int32_t hasGroupPriority,
                            CUserAccount& account)
{
    const std::wstring keyFolder =
        CXmlTranslator::getPublicKeyFolder(dataFolder, accountXml::kUserKeyKind, account.name);
    UserProperty<AccountAuthenticationSettings> auth = account.authenticationSettings;
    auth.priority = priorityFrom(hasGroupPriority);

    if (user.authenticationSettings) {
        CXmlSshAuthentication ssh;
        CXmlTranslator::getSshAuthentication(ssh, user.authenticationSettings->ssh, keyFolder, account.name);
        MfaOptions mfa = accountXml::toMfaOptions(startingMfaSettings());
        CXmlTranslator::getMultiFactorAuthenticationSettings(mfa, user.authenticationSettings->mfa);
        auth.value.ssh = accountXml::fromXmlSsh(ssh);
        auth.value.mfa = accountXml::fromMfaOptions(mfa);
        auth.priority = priorityOfAttribute(user.authenticationSettings->priority, user);
    } else if (user.authentication) {
        CXmlSshAuthentication ssh;
        CXmlTranslator::getSshAuthentication(ssh, user.authentication->ssh, keyFolder, account.name);
        auth.value.ssh = accountXml::fromXmlSsh(ssh);
        auth.value.mfa = startingMfaSettings();
        auth.priority = priorityOfAttribute(user.authentication->priority, user);
    } else if (user.authMethod) {
        auth.value.ssh = accountXml::readLegacyAuthMethod(*user.authMethod, keyFolder, account.name);
        auth.value.mfa = startingMfaSettings();
        auth.priority = priorityOfAttribute(user.authMethod->priority, user);
    }
    account.setAuthenticationSettings(auth);
}

void readUserSettings(const ns1__user& user, std::int32_t hasGroupPriority, CUserAccount& account)
{
    readProperty(account.isAllowPasswordChange, user.isAllowPasswordChange, hasGroupPriority, user);
    readProperty(account.isAnonymous, user.isAnonymous, hasGroupPriority, user);
    readProperty(account.isSimpleDirectoryMode, user.isSimpleDirectoryMode, hasGroupPriority, user);
    readProperty(account.isDisabled, user.isDisabled, hasGroupPriority, user);
    readProperty(account.maxLoginsAllowed, user.maxLoginsAllowed, hasGroupPriority, user);
    readProperty(account.requireSecureControl, user.requireSecureControl, hasGroupPriority, user);
    readProperty(account.requireSecureData, user.requireSecureData, hasGroupPriority, user);
    readProperty(account.disableAfterTime, user.disableAfterTime, hasGroupPriority, user);
    readProperty(account.maxUploadFilesize, user.maxUploadFilesize, hasGroupPriority, user);

    account.protocols.priority = priorityFrom(hasGroupPriority);
    if (user.protocols) {
        std::int32_t mask = 0;
        std::int32_t priority = hasGroupPriority;
        CXmlTranslator::getProtocolsAllowed(mask, priority, user.protocols, hasGroupPriority);
        account.protocols = UserProperty<std::int32_t>{
            mask, user.protocols->priority ? priorityOfAttribute(user.protocols->priority, user) : priorityFrom(priority)};
    }

    // The address list counts only with its value and its priority.
    UserProperty<IpAccessList> addresses{IpAccessList{}, priorityFrom(hasGroupPriority)};
    const ns1__UserPropertyString* list = user.ipAllowedList;
    if (list && list->value && list->priority) {
        addresses.value = accountXml::parseIpList(*list->value);
        addresses.priority = priorityOfAttribute(list->priority, user);
    }
    account.setIpAllowedList(addresses);
}

void readUserPasswords(const ns1__user& user, int historyLength, CUserAccount& account)
{
    CPassword password;
    password.lastChange = 0;
    CXmlTranslator::getPassword(password, user.password);
    account.setPassword(password, false, false);

    account.clearPasswordHistory();
    if (!user.oldPasswords)
        return;
    int kept = 0;
    for (const ns1__Password* record : user.oldPasswords->password) {
        if (historyLength >= 0 && kept >= historyLength)
            break;
        if (!record)
            continue;
        CPassword old;
        old.lastChange = 0;
        CXmlTranslator::getPassword(old, record);
        account.addPasswordToHistory(old, true);
        ++kept;
    }
}

CUserAccount readUser(const ns1__user& user, const std::wstring& dataFolder, int historyLength)
{
    CUserAccount account;
    readUserAttributes(user, account);
    readUserGroups(user, account);
    const std::int32_t hasGroupPriority =
        account.hasGroup() ? CXmlTranslator::kPriorityGroup : CXmlTranslator::kPriorityUser;
    account.setAllPriorities(priorityFrom(hasGroupPriority));
    readUserSettings(user, hasGroupPriority, account);
    readUserAuthentication(user, dataFolder, hasGroupPriority, account);
    readUserPasswords(user, historyLength, account);
    accountXml::mergeDirectoryList(user.rootList, account);
    return account;
}

bool convertUsersDocument(const ns1__UserAccountType& root, const std::wstring& dataFolder, int historyLength,
                          UserMap& users)
{
    if (!root.profiles)
        return false;
    for (const ns1__user* user : root.profiles->user) {
        if (!user)
            continue;
        CUserAccount account = readUser(*user, dataFolder, historyLength);
        if (account.name.empty())
            continue;
        // The first account of a name stays; the map compares without case.
        users.emplace(toLowerCase(account.name), std::move(account));
    }
    return true;
}

using UsersFrame = CDataFileFrame<ns1__UserAccountType, UserMap>;

UsersFrame makeUsersFrame(const std::wstring& dataFolder, bool embedKeyFiles, int historyLength)
{
    return UsersFrame(
        usersFileDescription(),
        [embedKeyFiles](soap* ctx, const UserMap& users, ns1__UserAccountType& root) {
            return buildUsersDocument(ctx, users, embedKeyFiles, root);
        },
        [dataFolder, historyLength](const ns1__UserAccountType& root, UserMap& users) {
            return convertUsersDocument(root, dataFolder, historyLength, users);
        });
}

// ---------------------------------------------------------------------------
// Second-factor records of an older file

using MfaRecordMap = CUserXMLSerializer::MfaRecordMap;
using MfaFrame = CDataFileFrame<ns1__UserAccountType, MfaRecordMap>;

MfaFrame makeMfaFrame()
{
    CDataFileDescription description = usersFileDescription();
    description.backupKind.clear(); // the upgrade reads the old file only; it keeps no copy
    return MfaFrame(
        description, [](soap*, const MfaRecordMap&, ns1__UserAccountType&) { return false; },
        [](const ns1__UserAccountType& root, MfaRecordMap& records) {
            if (!root.profiles)
                return false;
            for (const ns1__user* user : root.profiles->user) {
                if (!user || !user->authentication)
                    continue;
                CMultiFactorAuthentication record;
                CXmlTranslator::getMultiFactorAuthentication(record, user->authentication->twoFactor);
                records.emplace(CXmlTranslator::getString(user->name), std::move(record));
            }
            return true;
        });
}

} // namespace

CUserXMLSerializer::CUserXMLSerializer(std::wstring dataFolder) : m_dataFolder(std::move(dataFolder)) {}

bool CUserXMLSerializer::serializeXMLToFile(const UserMap& users, const std::wstring& path, bool /*unused*/,
                                            bool embedKeyFiles) const
{
    const auto start = std::chrono::steady_clock::now();
    const bool written = makeUsersFrame(m_dataFolder, embedKeyFiles, -1).toFile(users, path);
    XLOG_DEBUG(loggers::server(), L"Users serialize to file time:  " << secondsSince(start));
    return written;
}

bool CUserXMLSerializer::serializeXMLToStream(const UserMap& users, std::ostream& out, bool indent,
                                              bool embedKeyFiles) const
{
    return makeUsersFrame(m_dataFolder, embedKeyFiles, -1).toStream(users, out, indent);
}

bool CUserXMLSerializer::serializeXMLToString(const UserMap& users, std::wstring& out, bool /*unused*/,
                                              bool embedKeyFiles) const
{
    return makeUsersFrame(m_dataFolder, embedKeyFiles, -1).toString(users, out);
}

bool CUserXMLSerializer::serializeXMLFromFile(const std::wstring& path, UserMap& users, int historyLength,
                                              CDataFileReadResult* result) const
{
    const auto start = std::chrono::steady_clock::now();
    const CDataFileReadResult read = makeUsersFrame(m_dataFolder, false, historyLength).fromFile(path, users);
    XLOG_DEBUG(loggers::server(), L"Users serialize from file time:  " << secondsSince(start));
    if (result)
        *result = read;
    return read.ok;
}

bool CUserXMLSerializer::serializeXMLFromStream(std::istream& in, UserMap& users, int historyLength) const
{
    return makeUsersFrame(m_dataFolder, false, historyLength).fromStream(in, users);
}

bool CUserXMLSerializer::serializeXMLFromString(const std::wstring& text, UserMap& users, int historyLength) const
{
    const auto start = std::chrono::steady_clock::now();
    const bool read = makeUsersFrame(m_dataFolder, false, historyLength).fromString(text, users);
    XLOG_DEBUG(loggers::server(), L"Users serialize from string time:  " << secondsSince(start));
    return read;
}

bool CUserXMLSerializer::serializeXMLFromFile(const std::wstring& path, MfaRecordMap& records) const
{
    const CDataFileReadResult read = makeMfaFrame().fromFile(path, records);
    if (read.status == CDataFileReadResult::Unparsable)
        XLOG_WARN(loggers::server(), L"The users file exists but was unreadable");
    return read.ok;
}

bool CUserXMLSerializer::serializeXMLFromStream(std::istream& in, MfaRecordMap& records) const
{
    return makeMfaFrame().fromStream(in, records);
}
