#include "ServerAPI/AuthSourceXmlMapping.h"

#include "ServerAPI/ADAdminConfig.h"
#include "ServerAPI/ActiveDirectoryConfig.h"
#include "ServerAPI/AuthProviderNames.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "ServerAPI/LdapDirectoryConfig.h"
#include "ServerAPI/QuillmarAuthConfig.h"
#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/EncryptData.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <openssl/evp.h>

#include <algorithm>
#include <list>
#include <string>

using namespace serialize;

namespace authxml {
namespace {

// The name of the administrators' Active Directory source kind.
constexpr wchar_t kAdminActiveDirectoryName[] = L"Admin Active Directory Config";
// The version attribute that the writer puts on the root.
constexpr wchar_t kDocumentVersion[] = L"1.0";
// The type attribute of the mapping tables, by kind.
constexpr wchar_t kActiveDirectoryMappingType[] = L"ad";
constexpr wchar_t kLdapMappingType[] = L"ldap";

using soapvalue::newValue;

// The protection of the Active Directory bind passwords in the file: AES-128
// in counter mode under the program's protection key, as Base64 text.
std::wstring protectBindPassword(const std::wstring& password)
{
	return CEncryptData(EVP_aes_128_ctr()).processString(password, 1);
}

// The clear bind password; empty when the text does not decipher.
std::wstring unprotectBindPassword(const std::wstring& stored)
{
	return CEncryptData(EVP_aes_128_ctr()).processString(stored, 0);
}

// The file's paging word of a record's paging number; null (the default,
// auto_detect) for 0 and for a number the file has no word for, which would
// make the file unreadable.
ns1__LDAPSearchPaging* searchPagingToXml(soap* ctx, std::int32_t paging)
{
	switch (paging) {
	case ns1__LDAPSearchPaging__disable:
	case ns1__LDAPSearchPaging__enable:
		return newValue(ctx, static_cast<ns1__LDAPSearchPaging>(paging));
	default:
		return nullptr;
	}
}

ns1__UserMapping* mappingEntryToXml(soap* ctx, ns1__AdMappingType type, const std::wstring& from,
	const std::wstring& to)
{
	ns1__UserMapping* entry = soap_new_ns1__UserMapping(ctx);
	if (!entry)
		return nullptr;
	entry->mapType = newValue(ctx, type);
	entry->from = from;
	entry->to = to;
	return entry;
}

// A mapping table: the user-to-group entries, then the group-to-group ones,
// each in the table's (case-insensitive) order.
ns1__MappingList* mappingToXml(soap* ctx, const wchar_t* tableType, const AuthMappingTablePtr& users,
	const AuthMappingTablePtr& groups)
{
	ns1__MappingList* list = soap_new_ns1__MappingList(ctx);
	if (!list)
		return nullptr;
	list->type = CXmlTranslator::getOptionalString(ctx, tableType);
	const auto append = [&](ns1__AdMappingType type, const AuthMappingTablePtr& table) {
		if (!table)
			return;
		for (const auto& [from, to] : *table)
			list->mapping.push_back(mappingEntryToXml(ctx, type, from, to));
	};
	append(ns1__AdMappingType__usr2grp, users);
	append(ns1__AdMappingType__grp2grp, groups);
	return list;
}

// The two tables of a mapping list: entries without mapType count as
// user-to-group; of two entries whose names differ only in case the first
// one stays.
void mappingFromXml(const ns1__MappingList* list, AuthMappingTable& users, AuthMappingTable& groups)
{
	if (!list)
		return;
	for (const ns1__UserMapping* entry : list->mapping) {
		if (!entry)
			continue;
		const bool groupEntry = entry->mapType && *entry->mapType == ns1__AdMappingType__grp2grp;
		(groupEntry ? groups : users).try_emplace(entry->from, entry->to);
	}
}

// The bind account of an Active Directory source, into the element's four
// bind members. The password is written only with a user name, protected.
template <class Element>
void bindOptionsToXml(soap* ctx, const CAdBindOptions& bind, Element& element)
{
	if (!bind.bindUsername.empty()) {
		element.bindUsername = CXmlTranslator::getOptionalString(ctx, bind.bindUsername);
		if (!bind.bindPassword.empty())
			element.bindPassword = CXmlTranslator::getOptionalString(ctx, protectBindPassword(bind.bindPassword));
	}
	element.bindUseSealing = CXmlTranslator::getOptionalBool(ctx, bind.bindUseSealing);
	element.bindUseSSL = CXmlTranslator::getOptionalBool(ctx, bind.bindUseSSL);
}

template <class Element>
CAdBindOptions bindOptionsFromXml(const Element& element)
{
	CAdBindOptions bind; // the two flags the file does not keep stay at their defaults
	bind.bindUsername = CXmlTranslator::getString(element.bindUsername);
	if (element.bindPassword && !element.bindPassword->empty())
		bind.bindPassword = unprotectBindPassword(*element.bindPassword);
	bind.bindUseSealing = element.bindUseSealing && *element.bindUseSealing;
	bind.bindUseSSL = element.bindUseSSL && *element.bindUseSSL;
	return bind;
}

ns1__DirectoryPermissions* permissionsToXml(soap* ctx, std::uint32_t mask)
{
	ns1__DirectoryPermissions* permissions = soap_new_ns1__DirectoryPermissions(ctx);
	if (permissions)
		CXmlTranslator::getPermissions(ctx, permissions, static_cast<std::int32_t>(mask));
	return permissions;
}

ns1__AuthConfig* nativeToXml(soap* ctx, const CAuthConfig& source)
{
	ns1__QuillmarNativeConfiguration* element = soap_new_ns1__QuillmarNativeConfiguration(ctx);
	if (!element)
		return nullptr;
	element->guid = source.getId();
	element->enable = source.isEnabled() != 0;
	return element;
}

ns1__AuthConfig* adminDirectoryToXml(soap* ctx, const CADAdminConfig& source)
{
	ns1__ADAdminDirectoryConfiguration* element = soap_new_ns1__ADAdminDirectoryConfiguration(ctx);
	if (!element)
		return nullptr;
	element->guid = source.getId();
	element->enable = source.isEnabled() != 0;
	element->label = CXmlTranslator::getOptionalString(ctx, source.getLabel());
	element->authenticationDomain = source.getAuthenticationDomain();
	element->authenticationServer = source.getAuthenticationServer();
	bindOptionsToXml(ctx, source.getBindOptions(), *element);
	return element;
}

ns1__AuthConfig* activeDirectoryToXml(soap* ctx, const CActiveDirectoryConfig& source)
{
	ns1__ActiveDirectoryConfiguration* element = soap_new_ns1__ActiveDirectoryConfiguration(ctx);
	if (!element)
		return nullptr;
	element->guid = source.getId();
	element->enable = source.isEnabled() != 0;
	element->label = CXmlTranslator::getOptionalString(ctx, source.getLabel());
	element->requireSecurityGroup = source.getRequireSecurityGroup();
	element->securityGroup = source.getSecurityGroup();
	element->userDirectoryMappingMode = source.getUserDirectoryMappingMode();
	element->authenticationDomain = source.getAuthenticationDomain();
	element->authenticationServer = source.getAuthenticationServer();
	element->quillmarGroup = source.getQuillmarGroup();
	element->rootDirectory = source.getRootDirectory();
	element->rootDirectoryPermissions = permissionsToXml(ctx, source.getRootDirectoryPermissions());
	element->adUserDirAttribute = CXmlTranslator::getOptionalString(ctx, source.getAdUserDirAttribute());
	element->mapping =
		mappingToXml(ctx, kActiveDirectoryMappingType, source.getUserMappings(), source.getGroupMappings());
	bindOptionsToXml(ctx, source.getBindOptions(), *element);
	return element->mapping ? element : nullptr;
}

ns1__AuthConfig* ldapToXml(soap* ctx, const CLdapDirectoryConfig& source)
{
	ns1__LdapConfiguration* element = soap_new_ns1__LdapConfiguration(ctx);
	if (!element)
		return nullptr;
	element->guid = source.getId();
	element->enable = source.isEnabled() != 0;
	element->enableSSL = source.getEnableSSL();
	element->label = CXmlTranslator::getOptionalString(ctx, source.getLabel());
	element->server = source.getServer();
	element->port = source.getPort();
	element->baseDN = source.getBaseDN();
	element->userDN = source.getUserDN();
	element->userDNPassword = source.getStoredBindPassword(); // already protected
	element->userAttributeName = source.getUserAttributeName();
	element->selectedGroup = source.getSelectedGroup();
	element->searchFilter = source.getSearchFilter();
	element->searchScope = source.getSearchScope();
	element->searchPaging = searchPagingToXml(ctx, source.getSearchPaging());
	element->globalHomeDir = source.getGlobalHomeDir();
	element->userDirectoryMappingMode = source.getUserDirectoryMappingMode();
	element->homeDirectoryPermissions = permissionsToXml(ctx, source.getHomeDirectoryPermissions());
	element->ldapUserDirAttribute = CXmlTranslator::getOptionalString(ctx, source.getLdapUserDirAttribute());
	element->mapping = mappingToXml(ctx, kLdapMappingType, source.getMapping(), nullptr);
	return element->mapping ? element : nullptr;
}

std::shared_ptr<CAuthConfig> adminDirectoryFromXml(const ns1__ADAdminDirectoryConfiguration& element)
{
	auto source = std::make_shared<CADAdminConfig>();
	source->setId(element.guid);
	source->setEnabled(element.enable ? 1 : 0);
	source->setLabel(CXmlTranslator::getString(element.label));
	source->setAuthenticationDomain(element.authenticationDomain);
	source->setAuthenticationServer(element.authenticationServer);
	source->setBindOptions(bindOptionsFromXml(element));
	return source;
}

std::shared_ptr<CAuthConfig> activeDirectoryFromXml(const ns1__ActiveDirectoryConfiguration& element)
{
	auto source = std::make_shared<CActiveDirectoryConfig>();
	source->setId(element.guid);
	source->setEnabled(element.enable ? 1 : 0);
	source->setLabel(CXmlTranslator::getString(element.label));
	source->setAuthenticationDomain(element.authenticationDomain);
	source->setAuthenticationServer(element.authenticationServer);
	source->setRequireSecurityGroup(element.requireSecurityGroup);
	source->setSecurityGroup(element.securityGroup);
	source->setQuillmarGroup(element.quillmarGroup);
	source->setRootDirectory(element.rootDirectory);
	source->setUserDirectoryMappingMode(element.userDirectoryMappingMode);
	source->setAdUserDirAttribute(CXmlTranslator::getString(element.adUserDirAttribute));
	if (element.rootDirectoryPermissions) {
		std::int32_t mask = 0;
		CXmlTranslator::getPermissions(mask, element.rootDirectoryPermissions);
		source->setRootDirectoryPermissions(static_cast<std::uint32_t>(mask));
	}
	source->setBindOptions(bindOptionsFromXml(element));
	auto users = std::make_shared<AuthMappingTable>();
	auto groups = std::make_shared<AuthMappingTable>();
	mappingFromXml(element.mapping, *users, *groups);
	source->setUserMappings(std::move(users));
	source->setGroupMappings(std::move(groups));
	return source;
}

std::shared_ptr<CAuthConfig> ldapFromXml(const ns1__LdapConfiguration& element)
{
	auto source = std::make_shared<CLdapDirectoryConfig>();
	source->setId(element.guid);
	source->setEnabled(element.enable ? 1 : 0);
	source->setEnableSSL(element.enableSSL);
	source->setLabel(CXmlTranslator::getString(element.label));
	source->setServer(element.server);
	source->setPort(element.port);
	source->setBaseDN(element.baseDN);
	source->setUserDN(element.userDN);
	source->setStoredBindPassword(element.userDNPassword);
	source->setUserAttributeName(element.userAttributeName);
	source->setSelectedGroup(element.selectedGroup);
	source->setSearchFilter(element.searchFilter);
	source->setSearchScope(element.searchScope);
	source->setSearchPaging(element.searchPaging ? *element.searchPaging : ns1__LDAPSearchPaging__auto_USCOREdetect);
	source->setGlobalHomeDir(element.globalHomeDir);
	source->setUserDirectoryMappingMode(element.userDirectoryMappingMode);
	source->setLdapUserDirAttribute(CXmlTranslator::getString(element.ldapUserDirAttribute));
	if (element.homeDirectoryPermissions) {
		std::int32_t mask = 0;
		CXmlTranslator::getPermissions(mask, element.homeDirectoryPermissions);
		source->setHomeDirectoryPermissions(static_cast<std::uint32_t>(mask));
	}
	// An LDAP source maps users only; group entries are dropped.
	auto users = std::make_shared<AuthMappingTable>();
	AuthMappingTable groups;
	mappingFromXml(element.mapping, *users, groups);
	source->setMapping(std::move(users));
	return source;
}

bool hasNativeSource(const CAuthenticationConfig::AuthConfigList& sources)
{
	for (const auto& source : sources) {
		if (source && source->getName() == kNativeProviderName)
			return true;
	}
	return false;
}

// The ids of the order text, empty pieces skipped.
std::list<std::wstring> splitOrder(const std::wstring& text)
{
	std::list<std::wstring> ids;
	std::size_t start = 0;
	while (start <= text.size()) {
		const std::size_t comma = std::min(text.find(L',', start), text.size());
		if (comma > start)
			ids.push_back(text.substr(start, comma - start));
		start = comma + 1;
	}
	return ids;
}

} // namespace

ns1__AuthConfig* sourceToXml(soap* ctx, const CAuthConfig& source)
{
	const std::wstring name = source.getName();
	if (name == kAdminActiveDirectoryName) {
		if (const auto* admin = dynamic_cast<const CADAdminConfig*>(&source))
			return adminDirectoryToXml(ctx, *admin);
	} else if (name == kActiveDirectoryProviderName) {
		if (const auto* directory = dynamic_cast<const CActiveDirectoryConfig*>(&source))
			return activeDirectoryToXml(ctx, *directory);
	} else if (name == kLdapProviderName) {
		if (const auto* ldap = dynamic_cast<const CLdapDirectoryConfig*>(&source))
			return ldapToXml(ctx, *ldap);
	} else if (name == kNativeProviderName) {
		return nativeToXml(ctx, source);
	}
	return nullptr;
}

bool configurationToXml(soap* ctx, const CAuthenticationConfig& config, ns1__AuthenticationType& document)
{
	document.version = kDocumentVersion;
	document.authentication = soap_new_ns1__AuthenticationList(ctx);
	if (!document.authentication)
		return false;
	std::wstring order;
	for (const auto& source : config.getAuthenticators()) {
		if (!source)
			continue;
		if (!order.empty())
			order += L',';
		order += source->getId();
		if (ns1__AuthConfig* element = sourceToXml(ctx, *source))
			document.authentication->authenticator.push_back(element);
		else if (ctx->error != SOAP_OK)
			return false;
	}
	document.authenticationOrder = order;
	return true;
}

bool configurationFromXml(const ns1__AuthenticationType& document, CAuthenticationConfig& config)
{
	CAuthenticationConfig::AuthConfigList sources;
	bool anyElement = false;
	if (document.authentication) {
		for (const ns1__AuthConfig* element : document.authentication->authenticator) {
			if (!element)
				continue;
			anyElement = true;
			if (const auto* admin = dynamic_cast<const ns1__ADAdminDirectoryConfiguration*>(element)) {
				sources.push_back(adminDirectoryFromXml(*admin));
			} else if (const auto* directory = dynamic_cast<const ns1__ActiveDirectoryConfiguration*>(element)) {
				sources.push_back(activeDirectoryFromXml(*directory));
			} else if (const auto* ldap = dynamic_cast<const ns1__LdapConfiguration*>(element)) {
				sources.push_back(ldapFromXml(*ldap));
			} else if (dynamic_cast<const ns1__QuillmarNativeConfiguration*>(element)) {
				if (hasNativeSource(sources)) {
					XLOG_WARN(loggers::server(), L"Discarding additional native authentication configuration " << element->guid);
					continue;
				}
				// The server's own accounts are always enabled once read.
				auto native = std::make_shared<CQuillmarAuthConfig>(1);
				native->setId(element->guid);
				sources.push_back(std::move(native));
			}
			// An element of no known kind carries nothing to keep.
		}
	}

	config.getAuthenticators() = std::move(sources);
	std::list<std::wstring> order = splitOrder(document.authenticationOrder);
	if (!order.empty())
		config.getAuthenticationOrder() = std::move(order);
	return anyElement;
}

} // namespace authxml
