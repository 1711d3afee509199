#include "ServerAPI/GroupXMLSerializer.h"

#include "ServerAPI/AccountXmlMapping.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"

#include <utility>

using namespace serialize;
using accountXml::newValue;

namespace {

constexpr float kGroupsVersion = 2.0F;

CDataFileDescription groupsFileDescription()
{
    CDataFileDescription description;
    description.fileWritePrefix = L"Groups file write error : ";
    description.streamWritePrefix = L"Group accounts serialize XML to stream error: ";
    description.streamReadPrefix = L"Group accounts serialize XML from stream error: ";
    description.fileReadPrefix = L"Group accounts read file error: ";
    description.missingMessage = L"The group accounts file does not exist";
    description.backupKind = L"groups";
    description.writerSet = DataFileWriterSet::GraphDefaultNamespace;
    description.missing = DataFileMissing::KeepCollection;
    description.indentFile = true;
    description.indentString = false;
    return description;
}

// ---------------------------------------------------------------------------
// Writing one group

void buildGroupAttributes(soap* ctx, const CGroupAccount& group, ns1__group& record)
{
    record.name = CXmlTranslator::getOptionalString(ctx, group.name);
    record.desc = CXmlTranslator::getOptionalString(ctx, group.desc);
    record.isAllowPasswordChange = CXmlTranslator::getOptionalBool(ctx, group.isAllowPasswordChange);
    record.isAnonymous = CXmlTranslator::getOptionalBool(ctx, group.isAnonymous);
    record.isSimpleDirectoryMode = CXmlTranslator::getOptionalBool(ctx, group.isSimpleDirectoryMode);
    record.isDisabled = CXmlTranslator::getOptionalBool(ctx, group.isDisabled);
    record.requireSecureControl = CXmlTranslator::getOptionalBool(ctx, group.requireSecureControl);
    record.requireSecureData = CXmlTranslator::getOptionalBool(ctx, group.requireSecureData);
    record.maxLoginsAllowed = newValue<int>(ctx, group.maxLoginsAllowed);
    if (group.disableAfterTime > 0)
        record.disableAfterTime = newValue<time_t>(ctx, static_cast<time_t>(group.disableAfterTime));
    record.maxUploadFilesize = newValue<ULONG64>(ctx, group.maxUploadFilesize);
    record.ipAllowedList = CXmlTranslator::getOptionalString(ctx, accountXml::joinIpList(group.ipAllowedList));
}

ns1__group* buildGroup(soap* ctx, const CGroupAccount& group, bool embedKeyFiles)
{
    ns1__group* record = soap_new_ns1__group(ctx);
    if (!record)
        return nullptr;
    buildGroupAttributes(ctx, group, *record);
    record->sshAuthentication =
        CXmlTranslator::getSshAuthentication(ctx, accountXml::toXmlSsh(group.sshAuthentication), embedKeyFiles);
    record->mfa = CXmlTranslator::getMultiFactorAuthenticationSettings(ctx, accountXml::toMfaOptions(group.mfa));
    record->protocols = soap_new_ns1__ProtocolsAllowed(ctx);
    if (record->protocols)
        CXmlTranslator::getProtocolsAllowed(record->protocols, group.protocols);
    record->rootList = accountXml::buildDirectoryList(ctx, group.rootList);
    return record;
}

bool buildGroupsDocument(soap* ctx, const GroupMap& groups, bool embedKeyFiles, ns1__GroupAccountType& root)
{
    root.groups = soap_new_ns1__groups(ctx);
    if (!root.groups)
        return false;
    root.groups->version = newValue(ctx, kGroupsVersion);
    for (const auto& entry : groups) {
        ns1__group* record = buildGroup(ctx, entry.second, embedKeyFiles);
        if (!record)
            return false;
        root.groups->group.push_back(record);
    }
    return ctx->error == SOAP_OK;
}

// ---------------------------------------------------------------------------
// Reading one group

template <class T>
void readOptional(T& field, const T* value)
{
    if (value)
        field = *value;
}

void readGroupAttributes(const ns1__group& record, CGroupAccount& group)
{
    group.name = CXmlTranslator::getString(record.name);
    group.desc = CXmlTranslator::getString(record.desc);
    readOptional(group.isAllowPasswordChange, record.isAllowPasswordChange);
    readOptional(group.isAnonymous, record.isAnonymous);
    readOptional(group.isSimpleDirectoryMode, record.isSimpleDirectoryMode);
    readOptional(group.isDisabled, record.isDisabled);
    readOptional(group.requireSecureControl, record.requireSecureControl);
    readOptional(group.requireSecureData, record.requireSecureData);
    if (record.maxLoginsAllowed)
        group.maxLoginsAllowed = static_cast<std::int32_t>(*record.maxLoginsAllowed);
    if (record.disableAfterTime)
        group.disableAfterTime = static_cast<std::int64_t>(*record.disableAfterTime);
    if (record.maxUploadFilesize)
        group.maxUploadFilesize = static_cast<std::uint64_t>(*record.maxUploadFilesize);
    if (record.ipAllowedList)
        group.ipAllowedList = accountXml::parseIpList(*record.ipAllowedList);
}

// The current SSH form wins; the oldest form counts only without it.
void readGroupAuthentication(const ns1__group& record, const std::wstring& dataFolder, CGroupAccount& group)
{
    const std::wstring keyFolder =
        CXmlTranslator::getPublicKeyFolder(dataFolder, accountXml::kGroupKeyKind, group.name);
    if (record.sshAuthentication) {
        CXmlSshAuthentication ssh = accountXml::toXmlSsh(group.sshAuthentication);
        CXmlTranslator::getSshAuthentication(ssh, record.sshAuthentication, keyFolder, group.name);
        group.sshAuthentication = accountXml::fromXmlSsh(ssh);
    } else if (record.authMethod) {
        group.sshAuthentication = accountXml::readLegacyAuthMethod(*record.authMethod, keyFolder, group.name);
    }
    if (record.mfa) {
        MfaOptions mfa = accountXml::toMfaOptions(group.mfa);
        CXmlTranslator::getMultiFactorAuthenticationSettings(mfa, record.mfa);
        group.mfa = accountXml::fromMfaOptions(mfa);
    }
}

CGroupAccount readGroup(const ns1__group& record, const std::wstring& dataFolder)
{
    CGroupAccount group;
    readGroupAttributes(record, group);
    readGroupAuthentication(record, dataFolder, group);
    // A group without the element allows no protocol.
    group.protocols = 0;
    CXmlTranslator::getProtocolsAllowed(group.protocols, record.protocols);
    accountXml::mergeDirectoryList(record.rootList, group);
    return group;
}

bool convertGroupsDocument(const ns1__GroupAccountType& root, const std::wstring& dataFolder, GroupMap& groups)
{
    if (!root.groups)
        return false;
    for (const ns1__group* record : root.groups->group) {
        if (!record)
            continue;
        CGroupAccount group = readGroup(*record, dataFolder);
        if (group.name.empty())
            continue;
        // The first group of a name stays; the map compares without case.
        std::wstring key = group.name;
        groups.emplace(std::move(key), std::move(group));
    }
    return true;
}

using GroupsFrame = CDataFileFrame<ns1__GroupAccountType, GroupMap>;

GroupsFrame makeGroupsFrame(const std::wstring& dataFolder, bool embedKeyFiles)
{
    return GroupsFrame(
        groupsFileDescription(),
        [embedKeyFiles](soap* ctx, const GroupMap& groups, ns1__GroupAccountType& root) {
            return buildGroupsDocument(ctx, groups, embedKeyFiles, root);
        },
        [dataFolder](const ns1__GroupAccountType& root, GroupMap& groups) {
            return convertGroupsDocument(root, dataFolder, groups);
        });
}

} // namespace

CGroupXMLSerializer::CGroupXMLSerializer(std::wstring dataFolder) : m_dataFolder(std::move(dataFolder)) {}

bool CGroupXMLSerializer::serializeXMLToFile(const GroupMap& groups, const std::wstring& path, bool /*unused*/,
                                             bool embedKeyFiles) const
{
    return makeGroupsFrame(m_dataFolder, embedKeyFiles).toFile(groups, path);
}

bool CGroupXMLSerializer::serializeXMLToStream(const GroupMap& groups, std::ostream& out, bool indent,
                                               bool embedKeyFiles) const
{
    return makeGroupsFrame(m_dataFolder, embedKeyFiles).toStream(groups, out, indent);
}

bool CGroupXMLSerializer::serializeXMLToString(const GroupMap& groups, std::wstring& out, bool embedKeyFiles) const
{
    return makeGroupsFrame(m_dataFolder, embedKeyFiles).toString(groups, out);
}

bool CGroupXMLSerializer::serializeXMLFromFile(const std::wstring& path, GroupMap& groups,
                                               CDataFileReadResult* result) const
{
    const CDataFileReadResult read = makeGroupsFrame(m_dataFolder, false).fromFile(path, groups);
    if (result)
        *result = read;
    return read.ok;
}

bool CGroupXMLSerializer::serializeXMLFromStream(std::istream& in, GroupMap& groups) const
{
    return makeGroupsFrame(m_dataFolder, false).fromStream(in, groups);
}

bool CGroupXMLSerializer::serializeXMLFromString(const std::wstring& text, GroupMap& groups) const
{
    return makeGroupsFrame(m_dataFolder, false).fromString(text, groups);
}
