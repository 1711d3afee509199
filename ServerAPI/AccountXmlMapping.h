#pragma once
// The conversions that the users file and the groups file share, between the
// account store's values (SSH settings, second-factor options, allowed
// addresses, directories) and the generated schema records, on top of the
// data files' translator (CXmlTranslator).
//
// Writers allocate in the serializer's gSOAP context and return null when it
// runs out of memory (the context then keeps SOAP_EOM, which fails the
// document's write). Readers take records that may be null.

#include "ServerAPI/MultiFactorAuthenticationSettings.h"
#include "ServerAPI/SshAuthenticationSettings.h"
#include "ServerAPI/UserAccount.h"
#include "ServerAPI/VirtualDirectory.h"
#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"

#include <string>

namespace accountXml {

// Folder kinds under "publickeys" in the data folder.
inline constexpr const wchar_t* kUserKeyKind = L"users";
inline constexpr const wchar_t* kGroupKeyKind = L"groups";

// A scalar owned by the context; null when it runs out of memory.
using soapvalue::newValue;

// The SSH settings as the files carry them: the key's location is the key
// file's path or, for a key from a directory attribute, the attribute name.
CXmlSshAuthentication toXmlSsh(const CSshAuthenticationSettings& settings);
// The settings from what a file held; the text of the other key source stays
// empty (the files do not carry it).
CSshAuthenticationSettings fromXmlSsh(const CXmlSshAuthentication& settings);

MfaOptions toMfaOptions(const CMultiFactorAuthenticationSettings& settings);
CMultiFactorAuthenticationSettings fromMfaOptions(const MfaOptions& options);

// The entries' range texts ("a", "a-b") joined by "," without blanks.
std::wstring joinIpList(const IpAccessList& list);
// Pieces split at ","; empty pieces, pieces that are no address or range,
// and repeats of a range already taken are skipped.
IpAccessList parseIpList(const std::wstring& text);

// One "root" per directory, in list order; an empty list gives an empty
// element. Null when the context runs out of memory.
serialize::ns1__directoryList* buildDirectoryList(soap* ctx, const RootDirList& directories);
// The directories of the record in document order; a name equal, without
// regard to case, to one already taken replaces that entry's name, path and
// mask in place.
template <class Account>
void mergeDirectoryList(const serialize::ns1__directoryList* record, Account& account)
{
    if (!record)
        return;
    for (const serialize::ns1__VirtualDirectory* entry : record->root) {
        if (!entry)
            continue;
        CXmlDirectory directory;
        CXmlTranslator::getVirtualDirectory(directory, entry);
        account.addVirtualDirectory(CRootDir(directory.name, directory.path, directory.permissions),
                                    DirectoryAddMode::replaceExisting);
    }
}

// The oldest form of the SSH setting: the method and one key as element
// text, which an embedded key's content writes into keyFolder.
CSshAuthenticationSettings readLegacyAuthMethod(const serialize::ns1__UserPropertyAuthentication& record,
                                                const std::wstring& keyFolder,
                                                const std::wstring& accountName);

} // namespace accountXml
