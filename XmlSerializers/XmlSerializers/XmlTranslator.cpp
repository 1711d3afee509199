#include "XmlSerializers/XmlSerializers/XmlTranslator.h"

#include "XmlSerializers/Schema/SoapValue.h"
#include "shared/Common/Base64.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/Directories.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/NativePath.h"
#include "shared/File/PathParts.h"
#include "shared/Security/MultiFactorAuthentication.h"
#include "shared/Security/Password.h"

#include <filesystem>
#include <system_error>

using namespace serialize;

namespace {

// Bytes held one per character (as the whole-file helpers read and write
// them) and the same bytes as a narrow string.
std::string charsToBytes(const std::wstring& chars)
{
	std::string bytes;
	bytes.reserve(chars.size());
	for (wchar_t c : chars)
		bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
	return bytes;
}

std::wstring bytesToChars(const std::string& bytes)
{
	std::wstring chars;
	chars.reserve(bytes.size());
	for (char c : bytes)
		chars.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
	return chars;
}

// The file's bytes in Base64, as wide text.
std::wstring fileToBase64(const std::wstring& path)
{
	return bytesToChars(base64Encode(CUtility::readFileToBytes(path)));
}

// The bytes of a Base64 text, one per character; no value when invalid.
std::optional<std::wstring> base64ToChars(const std::wstring& text)
{
	const std::optional<std::string> bytes = base64Decode(charsToBytes(text));
	if (!bytes)
		return std::nullopt;
	return bytesToChars(*bytes);
}

using soapvalue::newValue;

enum ns1__UserPropertyPriority* newPriority(soap* ctx, std::int32_t priority)
{
	return newValue(ctx, priority == CXmlTranslator::kPriorityGroup ? ns1__UserPropertyPriority__group
																	: ns1__UserPropertyPriority__user);
}

std::int32_t priorityOf(const enum ns1__UserPropertyPriority* priority, std::int32_t current)
{
	if (!priority)
		return current;
	return *priority == ns1__UserPropertyPriority__group ? CXmlTranslator::kPriorityGroup
														 : CXmlTranslator::kPriorityUser;
}

// A domain number as a value of a generated enumeration: numbers outside
// [0, highest] become `fallback`, so that no invalid enumeration value is
// ever stored in a record.
template <class Enum>
Enum toEnum(std::int32_t value, std::int32_t highest, Enum fallback)
{
	return value >= 0 && value <= highest ? static_cast<Enum>(value) : fallback;
}

bool flag(const bool* value)
{
	return value && *value;
}

// The folder and a safe file name joined with one separator.
// Whether the entry at `path` (a safe name joined to its folder) may be
// written: it is not a symbolic link, which could lead the write elsewhere.
bool isWritableEntry(const std::wstring& path)
{
	std::error_code ec;
	return !std::filesystem::is_symlink(std::filesystem::symlink_status(filepath::toNative(path), ec));
}

// The last component of a folder path, trailing separators ignored.
std::wstring lastComponent(std::wstring folder)
{
	while (folder.size() > 1 && folder.back() == L'/')
		folder.pop_back();
	const std::size_t slash = folder.rfind(L'/');
	return slash == std::wstring::npos ? folder : folder.substr(slash + 1);
}

// Sets one mask bit from a flag.
void setBit(std::int32_t& mask, std::int32_t bit, bool on)
{
	if (on)
		mask |= bit;
	else
		mask &= ~bit;
}

// The rename and delete pairs: the split attributes win over the older
// combined one; an absent attribute of a present pair counts as false.
void readPair(std::int32_t& mask, const bool* dirs, const bool* files, const bool* combined, std::int32_t dirsBit,
	std::int32_t filesBit)
{
	bool dirsOn = false;
	bool filesOn = false;
	if (dirs) {
		dirsOn = *dirs;
		filesOn = flag(files);
	} else if (files) {
		filesOn = *files;
	} else if (combined) {
		dirsOn = filesOn = *combined;
	}
	setBit(mask, dirsBit, dirsOn);
	setBit(mask, filesBit, filesOn);
}

// Fills a password record from a copy whose plain value is hashed first.
void fillPassword(soap* ctx, ns1__Password* record, const CPassword& password, std::int32_t hashType,
	std::int32_t iterations)
{
	if (!record)
		return;
	CPassword stored = password;
	if (stored.type == CPassword::plain) {
		std::wstring clear;
		stored.getStoredValue(clear);
		stored.setPassword(clear, hashType, iterations);
	}
	std::wstring value;
	record->type = toEnum(stored.getStoredValue(value), ns1__PasswordType__pbkdf2HmacSha512, ns1__PasswordType__plain);
	record->value = value;
	record->i = stored.iterations > 0 ? newValue(ctx, static_cast<int>(stored.iterations)) : nullptr;
	record->lastChange = stored.lastChange > 0 ? newValue(ctx, static_cast<time_t>(stored.lastChange)) : nullptr;
	record->noExpire = stored.noExpire ? newValue(ctx, true) : nullptr;
}

} // namespace

// ---- Small conversions ----

std::wstring* CXmlTranslator::getOptionalString(soap* ctx, const std::wstring& text)
{
	if (text.empty())
		return nullptr;
	std::wstring* copy = soap_new_std__wstring(ctx);
	if (copy)
		*copy = text;
	return copy;
}

std::wstring CXmlTranslator::getString(const std::wstring* text)
{
	return text ? *text : std::wstring();
}

bool* CXmlTranslator::getOptionalBool(soap* ctx, bool value)
{
	return newValue(ctx, value);
}

// ---- A path or the file's content ----

ns1__FilePathOrContent* CXmlTranslator::getFilePathOrContent(soap* ctx, const std::wstring& value, bool embed)
{
	ns1__FilePathOrContent* record = soap_new_ns1__FilePathOrContent(ctx);
	if (!record)
		return nullptr;
	if (embed && !value.empty() && fileExists(value)) {
		record->contentType = newValue(ctx, ns1__enum_1__fileContentBase64);
		record->__item = fileToBase64(value);
		std::wstring name;
		if (getFileNameFromPath(value, name) && isSafeFileName(name))
			record->contentName = getOptionalString(ctx, name);
		else
			XLOG_WARN(loggers::server(), L"Unable to extract a file name for file path '" << value << L"'");
	} else {
		record->contentType = newValue(ctx, ns1__enum_1__filePath);
		record->__item = value;
	}
	return record;
}

std::wstring CXmlTranslator::getFilePathOrContent(const ns1__FilePathOrContent* record, const std::wstring& folder)
{
	if (!record)
		return std::wstring();
	if (!record->contentType || *record->contentType != ns1__enum_1__fileContentBase64)
		return record->__item;

	const auto logger = loggers::server();
	const std::wstring name = getString(record->contentName);
	if (name.empty())
		return std::wstring();
	if (!isSafeFileName(name)) {
		XLOG_WARN(logger, L"Refusing to write embedded file content under the name '" << name
																				  << L"': not a plain file name");
		return std::wstring();
	}
	const std::optional<std::wstring> content = base64ToChars(record->__item);
	if (!content) {
		XLOG_WARN(logger, L"The embedded content of '" << name << L"' is not valid Base64; nothing written");
		return std::wstring();
	}

	if (!fileExists(folder)) {
		std::wstring errorText;
		if (!createDirectoryPath(folder, errorText))
			XLOG_WARN(logger, L"Unable to create folder '" << folder << L"' to for serializing XML file attribute '"
														   << name << L"' : " << errorText);
	}
	const std::wstring target = joinPath(folder, name);
	if (!isWritableEntry(target)) {
		XLOG_WARN(logger, L"Refusing to write embedded file content to '" << target
																		  << L"': it is a symbolic link");
		return std::wstring();
	}
	if (!CUtility::writeStringToFile(target, *content))
		XLOG_WARN(logger, L"Unable to serialize element contents to file '" << target << L"'");
	return target;
}

// ---- SSH public keys ----

bool CXmlTranslator::isSafeFileName(const std::wstring& name)
{
	if (name.empty() || name == L"." || name == L"..")
		return false;
	return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

std::wstring CXmlTranslator::getPublicKeyFolder(const std::wstring& dataFolder, const std::wstring& kind,
	const std::wstring& accountName)
{
	if (!isSafeFileName(kind) || !isSafeFileName(accountName))
		return std::wstring();
	return joinPath(joinPath(joinPath(dataFolder, L"publickeys"), kind), accountName);
}

std::wstring CXmlTranslator::writePublicKeyToFile(const std::wstring& folder, const std::wstring& accountName,
	const std::wstring& keyText)
{
	const auto logger = loggers::server();
	if (!isSafeFileName(accountName) || lastComponent(folder) != accountName) {
		XLOG_WARN(logger, L"Refusing to write a public key for '" << accountName << L"' to '" << folder
																   << L"': the name is not a plain file name");
		return std::wstring();
	}
	std::wstring errorText;
	if (!createDirectoryPath(folder, errorText))
		XLOG_DEBUG(logger, L"Unable to create folder '" << folder << L"' to copy public key to for '" << accountName
														<< L"' : " << errorText);
	const std::wstring target = joinPath(folder, kPublicKeyFileName);
	if (!isWritableEntry(target)) {
		XLOG_WARN(logger, L"Refusing to write a public key for '" << accountName << L"' to '" << target
																   << L"': it is a symbolic link");
		return std::wstring();
	}
	if (!CUtility::writeStringToFile(target, keyText))
		XLOG_WARN(logger, L"Unable to write public key for '" << accountName << L"' to  '" << target << L"'");
	return target;
}

// ---- SSH authentication ----

std::int32_t CXmlTranslator::getSshAuthenticationMethod(std::int32_t method)
{
	return method >= 1 && method <= 3 ? method : 0;
}

std::int32_t CXmlTranslator::getXmlSshAuthenticationMethod(std::int32_t method)
{
	return getSshAuthenticationMethod(method);
}

ns1__SshAuthentication* CXmlTranslator::getSshAuthentication(soap* ctx, const CXmlSshAuthentication& settings,
	bool embedKeyFile)
{
	ns1__SshAuthentication* record = soap_new_ns1__SshAuthentication(ctx);
	if (!record)
		return nullptr;
	record->method = newValue(ctx, toEnum(getXmlSshAuthenticationMethod(settings.method),
									   ns1__AuthenticationMethod__password_USCOREor_USCOREpublic_USCOREkey,
									   ns1__AuthenticationMethod__password));

	enum ns1__AuthenticationMethodContentType contentType;
	std::wstring text;
	const bool fromFile = settings.keySource == CXmlSshAuthentication::kKeyFromFile;
	if (embedKeyFile && fromFile && !settings.keyLocation.empty() && fileExists(settings.keyLocation)) {
		contentType = ns1__AuthenticationMethodContentType__fileContentBase64;
		text = fileToBase64(settings.keyLocation);
	} else if (settings.keySource == CXmlSshAuthentication::kKeyFromDirectoryAttribute) {
		contentType = ns1__AuthenticationMethodContentType__directoryAttribute;
		text = settings.keyLocation;
	} else if (!settings.keyLocation.empty()) {
		contentType = ns1__AuthenticationMethodContentType__filePath;
		text = settings.keyLocation;
	} else {
		return record;
	}
	ns1__SshPublicKey* key = soap_new_ns1__SshPublicKey(ctx);
	if (!key)
		return record;
	key->contentType = newValue(ctx, contentType);
	key->__item = text;
	record->publicKey.push_back(key);
	return record;
}

void CXmlTranslator::getSshAuthentication(CXmlSshAuthentication& settings, const ns1__SshAuthentication* record,
	const std::wstring& keyFolder, const std::wstring& accountName)
{
	if (!record)
		return;
	if (record->method)
		settings.method = getSshAuthenticationMethod(static_cast<std::int32_t>(*record->method));
	for (const ns1__SshPublicKey* key : record->publicKey) {
		if (!key)
			continue;
		const auto contentType = key->contentType ? *key->contentType : ns1__AuthenticationMethodContentType__filePath;
		if (contentType == ns1__AuthenticationMethodContentType__fileContentBase64) {
			settings.keySource = CXmlSshAuthentication::kKeyFromFile;
			const std::optional<std::wstring> keyText = base64ToChars(key->__item);
			if (!keyText) {
				XLOG_WARN(loggers::server(), L"The embedded public key of '" << accountName
																		   << L"' is not valid Base64; not written");
				settings.keyLocation.clear();
				continue;
			}
			settings.keyLocation = writePublicKeyToFile(keyFolder, accountName, *keyText);
		} else if (contentType == ns1__AuthenticationMethodContentType__directoryAttribute) {
			settings.keySource = CXmlSshAuthentication::kKeyFromDirectoryAttribute;
			settings.keyLocation = key->__item;
		} else {
			settings.keySource = CXmlSshAuthentication::kKeyFromFile;
			settings.keyLocation = key->__item;
		}
	}
}

// ---- Passwords ----

void CXmlTranslator::getPassword(CPassword& password, const ns1__Password* record)
{
	if (!record)
		return;
	const std::int32_t iterations = record->i && *record->i > 0 ? *record->i : 1;
	const auto type = static_cast<std::int32_t>(record->type);
	const bool pbkdf2 = type == CPassword::PBKDF2_HMAC_SHA256 || type == CPassword::PBKDF2_HMAC_SHA512;
	if (!password.setStoredValue(record->value, type, pbkdf2 ? iterations : 1))
		XLOG_WARN(loggers::server(), L"A stored password of the form '" << CPassword::hashTypeToString(type)
																	  << L"' is not valid and was not read");
	password.lastChange = record->lastChange ? static_cast<std::int64_t>(*record->lastChange) : 0;
	password.noExpire = flag(record->noExpire);
}

void CXmlTranslator::getUserPassword(soap* ctx, ns1__Password* record, const CPassword& password)
{
	fillPassword(ctx, record, password, CPassword::PBKDF2_HMAC_SHA256, kUserPasswordIterations);
}

void CXmlTranslator::getAdminPassword(soap* ctx, ns1__Password* record, const CPassword& password)
{
	// An administrator without a password keeps none: the digest of the
	// empty text would be a password that anyone knows.
	std::wstring clear;
	if (password.type == CPassword::plain && (password.getStoredValue(clear), clear.empty())) {
		if (!record)
			return;
		record->type = ns1__PasswordType__plain;
		record->value.clear();
		record->i = nullptr;
		record->lastChange = password.lastChange > 0 ? newValue(ctx, static_cast<time_t>(password.lastChange)) : nullptr;
		record->noExpire = password.noExpire ? newValue(ctx, true) : nullptr;
		return;
	}
	fillPassword(ctx, record, password, CPassword::PBKDF2_HMAC_SHA512, kAdminPasswordIterations);
}

// ---- Second factor ----

ns1__MultiFactorAuthentication* CXmlTranslator::getMultiFactorAuthentication(soap* ctx,
	const CMultiFactorAuthentication& mfa)
{
	ns1__MultiFactorAuthentication* record = soap_new_ns1__MultiFactorAuthentication(ctx);
	if (!record)
		return nullptr;
	record->type = newValue(ctx, toEnum(mfa.type, ns1__MultiFactorAuthenticationType__duoWeb,
									 ns1__MultiFactorAuthenticationType__none));
	enum ns1__MultiFactorAuthenticationStatus status = ns1__MultiFactorAuthenticationStatus__disabled;
	if (mfa.status == CMultiFactorAuthentication::Enabled)
		status = ns1__MultiFactorAuthenticationStatus__enabled;
	else if (mfa.status == CMultiFactorAuthentication::LockedOut)
		status = ns1__MultiFactorAuthenticationStatus__lockedOut;
	record->status = newValue(ctx, status);
	if (mfa.failedAttempts != 0)
		record->failedAttempts = newValue(ctx, static_cast<int>(mfa.failedAttempts));

	// A key held in clear is written protected with the deployment's key;
	// a directory attribute's name is no secret and stays as it is.
	CMultiFactorAuthentication stored = mfa;
	const bool keyIsAttributeName =
		stored.format == static_cast<std::int32_t>(ns1__MultiFactorAuthenticationValueFormat__directoryAttribute);
	if (stored.protection == CMultiFactorAuthentication::kProtectionNone && !stored.key.empty() &&
		!keyIsAttributeName) {
		stored.setKey(mfa.key, CMultiFactorAuthentication::kProtectionBuiltIn);
		if (stored.key.empty())
			XLOG_ERROR(loggers::server(), L"Unable to protect a second-factor key; it is not written");
	}

	ns1__MultiFactorAuthenticationValue* value = soap_new_ns1__MultiFactorAuthenticationValue(ctx);
	if (!value)
		return record;
	value->format = toEnum(stored.format, ns1__MultiFactorAuthenticationValueFormat__directoryAttribute,
		ns1__MultiFactorAuthenticationValueFormat__base32);
	value->prot = newValue(ctx, toEnum(stored.protection, ns1__MultiFactorAuthenticationValueEncryption__userPassword,
									ns1__MultiFactorAuthenticationValueEncryption__none));
	value->key = stored.key;
	record->value = value;
	return record;
}

void CXmlTranslator::getMultiFactorAuthentication(CMultiFactorAuthentication& mfa,
	const ns1__MultiFactorAuthentication* record)
{
	if (!record || !record->value)
		return;
	switch (record->value->format) {
	case ns1__MultiFactorAuthenticationValueFormat__none:
	case ns1__MultiFactorAuthenticationValueFormat__base16:
	case ns1__MultiFactorAuthenticationValueFormat__base64:
	case ns1__MultiFactorAuthenticationValueFormat__directoryAttribute:
		mfa.format = static_cast<std::int32_t>(record->value->format);
		break;
	default:
		mfa.format = static_cast<std::int32_t>(ns1__MultiFactorAuthenticationValueFormat__base32);
		break;
	}
	const std::int32_t type = record->type ? static_cast<std::int32_t>(*record->type) : 0;
	mfa.type = type >= 1 && type <= 4 ? type : CMultiFactorAuthentication::kTypeNone;
	const std::int32_t prot = record->value->prot ? static_cast<std::int32_t>(*record->value->prot) : 0;
	mfa.protection = prot == 1 || prot == 2 ? prot : CMultiFactorAuthentication::kProtectionNone;
	if (record->validated)
		mfa.status = *record->validated ? CMultiFactorAuthentication::Enabled : CMultiFactorAuthentication::Disabled;
	else if (record->status && *record->status == ns1__MultiFactorAuthenticationStatus__lockedOut)
		mfa.status = CMultiFactorAuthentication::LockedOut;
	else if (record->status && *record->status == ns1__MultiFactorAuthenticationStatus__enabled)
		mfa.status = CMultiFactorAuthentication::Enabled;
	else
		mfa.status = CMultiFactorAuthentication::Disabled;
	mfa.failedAttempts = record->failedAttempts ? *record->failedAttempts : 0;
	mfa.key = record->value->key;
}

ns1__MultiFactorAuthenticationSettings* CXmlTranslator::getMultiFactorAuthenticationSettings(soap* ctx,
	const MfaOptions& settings)
{
	ns1__MultiFactorAuthenticationSettings* record = soap_new_ns1__MultiFactorAuthenticationSettings(ctx);
	if (!record)
		return nullptr;
	record->allowed = newValue(ctx, settings.allowed);
	record->required = newValue(ctx, settings.requiredHttp);
	record->requiredFTP = newValue(ctx, settings.requiredFtp);
	enum ns1__MFAEnforcementPolicy policy = ns1__MFAEnforcementPolicy__ifEnabled;
	if (settings.policySsh == kMfaPolicyNever)
		policy = ns1__MFAEnforcementPolicy__never;
	else if (settings.policySsh == kMfaPolicyRequired)
		policy = ns1__MFAEnforcementPolicy__required;
	record->MFAPolicySSH = newValue(ctx, policy);
	return record;
}

void CXmlTranslator::getMultiFactorAuthenticationSettings(MfaOptions& settings,
	const ns1__MultiFactorAuthenticationSettings* record)
{
	if (!record)
		return;
	const bool required = flag(record->required);
	settings.requiredHttp = required;
	if (record->MFAPolicySSH) {
		if (*record->MFAPolicySSH == ns1__MFAEnforcementPolicy__never)
			settings.policySsh = kMfaPolicyNever;
		else if (*record->MFAPolicySSH == ns1__MFAEnforcementPolicy__required)
			settings.policySsh = kMfaPolicyRequired;
		else
			settings.policySsh = kMfaPolicyIfEnabled;
	} else {
		const bool requiredSsh = record->requiredSSH ? *record->requiredSSH : required;
		settings.policySsh = requiredSsh ? kMfaPolicyRequired : kMfaPolicyIfEnabled;
	}
	settings.requiredFtp = record->requiredFTP ? *record->requiredFTP : required;
	settings.allowed = record->allowed ? *record->allowed : true;
	if (settings.requiredHttp || settings.requiredFtp || settings.policySsh == kMfaPolicyRequired)
		settings.allowed = true;
}

// ---- Permissions and directories ----

void CXmlTranslator::getPermissions(soap* ctx, ns1__DirectoryPermissions* record, std::int32_t mask)
{
	if (!record)
		return;
	const auto bit = [&](std::int32_t b) { return newValue(ctx, (mask & b) != 0); };
	record->listFiles = bit(kPermListFiles);
	record->listDirs = bit(kPermListDirs);
	record->download = bit(kPermDownload);
	record->upload = bit(kPermUpload);
	record->rename = nullptr;
	record->renameFiles = bit(kPermRenameFiles);
	record->renameDirs = bit(kPermRenameDirs);
	record->delete_ = nullptr;
	record->deleteFiles = bit(kPermDeleteFiles);
	record->deleteDirs = bit(kPermDeleteDirs);
	record->createDirectory = bit(kPermCreateDirectory);
	record->displayHidden = bit(kPermDisplayHidden);
	record->zip = bit(kPermZip);
	record->unzip = bit(kPermUnzip);
	record->share = bit(kPermShare);
	record->shareUpload = bit(kPermShareUpload);
}

void CXmlTranslator::getPermissions(std::int32_t& mask, const ns1__DirectoryPermissions* record)
{
	mask = 0;
	if (!record)
		return;
	setBit(mask, kPermListFiles, flag(record->listFiles));
	setBit(mask, kPermListDirs, flag(record->listDirs));
	setBit(mask, kPermDownload, flag(record->download));
	setBit(mask, kPermUpload, flag(record->upload));
	readPair(mask, record->renameDirs, record->renameFiles, record->rename, kPermRenameDirs, kPermRenameFiles);
	readPair(mask, record->deleteDirs, record->deleteFiles, record->delete_, kPermDeleteDirs, kPermDeleteFiles);
	setBit(mask, kPermCreateDirectory, flag(record->createDirectory));
	setBit(mask, kPermDisplayHidden, flag(record->displayHidden));
	setBit(mask, kPermZip, flag(record->zip));
	setBit(mask, kPermUnzip, flag(record->unzip));
	setBit(mask, kPermShare, flag(record->share));
	setBit(mask, kPermShareUpload, flag(record->shareUpload));
}

void CXmlTranslator::getVirtualDirectory(soap* ctx, ns1__VirtualDirectory* record, const CXmlDirectory& directory)
{
	if (!record)
		return;
	record->name = directory.name;
	record->path = directory.path;
	record->permissions = soap_new_ns1__DirectoryPermissions(ctx);
	getPermissions(ctx, record->permissions, directory.permissions);
}

void CXmlTranslator::getVirtualDirectory(CXmlDirectory& directory, const ns1__VirtualDirectory* record)
{
	if (!record)
		return;
	directory.name = record->name;
	directory.path = record->path;
	getPermissions(directory.permissions, record->permissions);
}

// ---- Protocols ----

void CXmlTranslator::getProtocolsAllowed(std::int32_t& mask, const ns1__ProtocolsAllowed* record)
{
	if (!record)
		return;
	mask = 0;
	setBit(mask, kProtocolFtp, record->ftp);
	setBit(mask, kProtocolFtps, record->ftps);
	setBit(mask, kProtocolSftp, record->sftp);
	setBit(mask, kProtocolHttp, record->http);
	setBit(mask, kProtocolHttps, record->https);
}

void CXmlTranslator::getProtocolsAllowed(ns1__ProtocolsAllowed* record, std::int32_t mask)
{
	if (!record)
		return;
	record->ftp = (mask & kProtocolFtp) != 0;
	record->ftps = (mask & kProtocolFtps) != 0;
	record->sftp = (mask & kProtocolSftp) != 0;
	record->http = (mask & kProtocolHttp) != 0;
	record->https = (mask & kProtocolHttps) != 0;
}

void CXmlTranslator::getProtocolsAllowed(std::int32_t& mask, std::int32_t& priority,
	const ns1__ProtocolsAllowed* record, std::int32_t defaultPriority)
{
	if (!record)
		return;
	getProtocolsAllowed(mask, record);
	priority = priorityOf(record->priority, defaultPriority);
}

void CXmlTranslator::getProtocolsAllowed(soap* ctx, ns1__ProtocolsAllowed* record, std::int32_t mask,
	std::int32_t priority)
{
	if (!record)
		return;
	getProtocolsAllowed(record, mask);
	record->priority = newPriority(ctx, priority);
}

// ---- Group-inheritable properties ----

void CXmlTranslator::getUserProperty(soap* ctx, ns1__UserPropertyBool* record, bool value, std::int32_t priority)
{
	if (!record)
		return;
	record->priority = newPriority(ctx, priority);
	record->value = newValue(ctx, value);
}

void CXmlTranslator::getUserProperty(soap* ctx, ns1__UserPropertyInt* record, std::int32_t value,
	std::int32_t priority)
{
	if (!record)
		return;
	record->priority = newPriority(ctx, priority);
	record->value = newValue(ctx, static_cast<int>(value));
}

void CXmlTranslator::getUserProperty(soap* ctx, ns1__UserPropertyULong* record, std::uint64_t value,
	std::int32_t priority)
{
	if (!record)
		return;
	record->priority = newPriority(ctx, priority);
	record->value = newValue(ctx, static_cast<ULONG64>(value));
}

void CXmlTranslator::getUserProperty(soap* ctx, ns1__UserPropertyDateTime* record, std::int64_t value,
	std::int32_t priority)
{
	if (!record)
		return;
	record->priority = newPriority(ctx, priority);
	record->value = value >= 1 ? newValue(ctx, static_cast<time_t>(value)) : nullptr;
}

namespace {

// The shared rule of the property readers.
template <class Value, class Record>
void readProperty(Value& value, std::int32_t& priority, const Record* record, std::int32_t defaultPriority)
{
	if (!record || !record->value) {
		value = Value{};
		priority = defaultPriority;
		return;
	}
	value = static_cast<Value>(*record->value);
	priority = priorityOf(record->priority, priority);
}

} // namespace

void CXmlTranslator::getUserProperty(bool& value, std::int32_t& priority, const ns1__UserPropertyBool* record,
	std::int32_t defaultPriority)
{
	readProperty(value, priority, record, defaultPriority);
}

void CXmlTranslator::getUserProperty(std::int32_t& value, std::int32_t& priority, const ns1__UserPropertyInt* record,
	std::int32_t defaultPriority)
{
	readProperty(value, priority, record, defaultPriority);
}

void CXmlTranslator::getUserProperty(std::uint64_t& value, std::int32_t& priority,
	const ns1__UserPropertyULong* record, std::int32_t defaultPriority)
{
	readProperty(value, priority, record, defaultPriority);
}

void CXmlTranslator::getUserProperty(std::int64_t& value, std::int32_t& priority,
	const ns1__UserPropertyDateTime* record, std::int32_t defaultPriority)
{
	readProperty(value, priority, record, defaultPriority);
}

void CXmlTranslator::getUserPropertyAuthentication(soap* ctx, ns1__UserPropertyAuthentication3* record,
	const CXmlSshAuthentication& ssh, const MfaOptions& mfa, std::int32_t priority, bool embedKeyFile)
{
	if (!record)
		return;
	record->priority = newPriority(ctx, priority);
	record->ssh = getSshAuthentication(ctx, ssh, embedKeyFile);
	record->mfa = getMultiFactorAuthenticationSettings(ctx, mfa);
}
