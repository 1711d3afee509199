#include "ServerAPI/AccountXmlMapping.h"

#include "shared/Common/StringUtil.h"
#include "shared/Net/IpAccessEntry.h"

#include <vector>

using namespace serialize;

namespace accountXml {

CXmlSshAuthentication toXmlSsh(const CSshAuthenticationSettings& settings)
{
    CXmlSshAuthentication xml;
    xml.method = static_cast<std::int32_t>(settings.method);
    if (settings.keySource == SshKeySource::DirectoryAttribute) {
        xml.keySource = CXmlSshAuthentication::kKeyFromDirectoryAttribute;
        xml.keyLocation = settings.keyAttribute;
    } else {
        xml.keySource = CXmlSshAuthentication::kKeyFromFile;
        xml.keyLocation = settings.keyPath;
    }
    return xml;
}

CSshAuthenticationSettings fromXmlSsh(const CXmlSshAuthentication& xml)
{
    CSshAuthenticationSettings settings;
    settings.method = static_cast<SshAuthMethod>(CXmlTranslator::getSshAuthenticationMethod(xml.method));
    if (xml.keySource == CXmlSshAuthentication::kKeyFromDirectoryAttribute) {
        settings.keySource = SshKeySource::DirectoryAttribute;
        settings.keyAttribute = xml.keyLocation;
    } else {
        settings.keySource = SshKeySource::FilePath;
        settings.keyPath = xml.keyLocation;
    }
    return settings;
}

MfaOptions toMfaOptions(const CMultiFactorAuthenticationSettings& settings)
{
    MfaOptions options;
    options.allowed = settings.allowed;
    options.requiredHttp = settings.required;
    options.requiredFtp = settings.requiredFTP;
    options.policySsh = settings.MFAPolicySSH;
    return options;
}

CMultiFactorAuthenticationSettings fromMfaOptions(const MfaOptions& options)
{
    CMultiFactorAuthenticationSettings settings;
    settings.allowed = options.allowed;
    settings.required = options.requiredHttp;
    settings.requiredFTP = options.requiredFtp;
    settings.MFAPolicySSH = options.policySsh;
    return settings;
}

std::wstring joinIpList(const IpAccessList& list)
{
    std::vector<CIpRange> ranges;
    ranges.reserve(list.size());
    for (const CIpAccessEntry& entry : list) {
        CIpRange range;
        range.start = entry.getAddress();
        if (entry.isRange()) {
            range.end = entry.getAddressTo();
            range.kind = IpRangeKind::FromTo;
        }
        ranges.push_back(std::move(range));
    }
    return CIpAccessEntry::joinRangeTexts(ranges, L",");
}

IpAccessList parseIpList(const std::wstring& text)
{
    IpAccessList list;
    for (const CIpRange& range : CIpAccessEntry::parseRangeList(text, L","))
        list.emplace_back(range);
    return list;
}

ns1__directoryList* buildDirectoryList(soap* ctx, const RootDirList& directories)
{
    ns1__directoryList* list = soap_new_ns1__directoryList(ctx);
    if (!list)
        return nullptr;
    for (const CRootDir& directory : directories) {
        ns1__VirtualDirectory* entry = soap_new_ns1__VirtualDirectory(ctx);
        if (!entry)
            return nullptr;
        CXmlTranslator::getVirtualDirectory(ctx, entry,
                                            CXmlDirectory{directory.name, directory.path, directory.permissions});
        list->root.push_back(entry);
    }
    return list;
}

CSshAuthenticationSettings readLegacyAuthMethod(const ns1__UserPropertyAuthentication& record,
                                                const std::wstring& keyFolder,
                                                const std::wstring& accountName)
{
    // The old form holds what the current form's single key holds; read it
    // as that key so that both forms follow one set of rules.
    ns1__SshPublicKey key;
    key.__item = record.__item;
    key.contentType = record.contentType;
    ns1__SshAuthentication current;
    current.method = record.method;
    current.publicKey.push_back(&key);

    CXmlSshAuthentication xml;
    CXmlTranslator::getSshAuthentication(xml, &current, keyFolder, accountName);
    return fromXmlSsh(xml);
}

} // namespace accountXml
