#pragma once
// CXmlTranslator: the conversions between the generated records of the
// configuration schema and the domain values that several data files share:
// optional texts and flags, stored passwords, SSH authentication with its
// public keys, second-factor state and settings, directory permissions and
// directories, allowed protocols, group-inheritable properties, and values
// that a file carries either as a path or as the embedded file content.
//
// Writers take the serializer's gSOAP context and allocate in it (the context
// owns every record); when the context runs out of memory a writer returns
// null or leaves the record alone, and the context keeps SOAP_EOM, which
// fails the document's write. Readers take a record that may be null.
//
// Two operations touch the disk: the reader of embedded file content and the
// public key writer. Both write only inside the folder the caller names: a
// name from a document with a path separator, "..", a NUL or nothing at all
// is refused (logged; the record is still read).
//
// Secrets never reach a data file in clear: a plain password is hashed into
// a copy first (PBKDF2-HMAC-SHA256 with 5,000 iterations for users,
// PBKDF2-HMAC-SHA512 with 10,000 for administrators), and a second factor's
// key held in clear is written protected with the deployment's key.
//
// No state; any thread may call. Failures of the file system are logged on
// the logger "server" and the conversion goes on.

#include "XmlSerializers/Schema/serializeH.h"
#include "shared/Security/MfaOptions.h"

#include <cstdint>
#include <string>

class CPassword;
class CMultiFactorAuthentication;

// An account's SSH authentication as the data files carry it: the method
// (0 password, 1 public key, 2 password and public key, 3 password or public
// key), where the key comes from (0 a file, 1 a directory attribute) and the
// key file's path or the attribute's name.
struct CXmlSshAuthentication {
	static constexpr std::int32_t kKeyFromFile = 0;
	static constexpr std::int32_t kKeyFromDirectoryAttribute = 1;

	std::int32_t method = 0;
	std::int32_t keySource = kKeyFromFile;
	std::wstring keyLocation;

	bool operator==(const CXmlSshAuthentication&) const = default;
};

// One directory of an account: virtual name, real path, permission mask.
struct CXmlDirectory {
	std::wstring name;
	std::wstring path;
	std::int32_t permissions = 0;

	bool operator==(const CXmlDirectory&) const = default;
};

class CXmlTranslator {
public:
	CXmlTranslator() = delete;

	// Bits of the permission mask that the data files carry.
	static constexpr std::int32_t kPermDownload = 1 << 0;
	static constexpr std::int32_t kPermUpload = 1 << 1;
	static constexpr std::int32_t kPermCreateDirectory = 1 << 4;
	static constexpr std::int32_t kPermListDirs = 1 << 5;
	static constexpr std::int32_t kPermListFiles = 1 << 6;
	static constexpr std::int32_t kPermDisplayHidden = 1 << 7;
	static constexpr std::int32_t kPermZip = 1 << 8;
	static constexpr std::int32_t kPermUnzip = 1 << 9;
	static constexpr std::int32_t kPermShare = 1 << 10;
	static constexpr std::int32_t kPermShareUpload = 1 << 11;
	static constexpr std::int32_t kPermDeleteDirs = 1 << 12;
	static constexpr std::int32_t kPermDeleteFiles = 1 << 13;
	static constexpr std::int32_t kPermRenameDirs = 1 << 14;
	static constexpr std::int32_t kPermRenameFiles = 1 << 15;

	// Bits of the protocol mask.
	static constexpr std::int32_t kProtocolFtp = 1 << 0;
	static constexpr std::int32_t kProtocolFtps = 1 << 1;
	static constexpr std::int32_t kProtocolSftp = 1 << 2;
	static constexpr std::int32_t kProtocolHttp = 1 << 3;
	static constexpr std::int32_t kProtocolHttps = 1 << 4;

	// Priorities of a group-inheritable property.
	static constexpr std::int32_t kPriorityUser = 0;
	static constexpr std::int32_t kPriorityGroup = 1;

	// Password forms and iteration counts that plain passwords are hashed
	// with before they are written.
	static constexpr std::int32_t kUserPasswordIterations = 5000;
	static constexpr std::int32_t kAdminPasswordIterations = 10000;

	// The file that an account's embedded public key is written to.
	static constexpr const wchar_t* kPublicKeyFileName = L"pubkeyfile.pub";

	// ---- Small conversions ----

	// Null for an empty text, else a copy owned by the context.
	static std::wstring* getOptionalString(soap* ctx, const std::wstring& text);
	// The text, empty for null.
	static std::wstring getString(const std::wstring* text);
	// A flag owned by the context.
	static bool* getOptionalBool(soap* ctx, bool value);

	// ---- A path or the file's content ----

	// With embed, a non-empty value naming an existing file gives the file's
	// text in Base64 with its file name; otherwise the value as a path.
	static serialize::ns1__FilePathOrContent* getFilePathOrContent(soap* ctx, const std::wstring& value, bool embed);
	// Embedded content is written to the file of its name in `folder` (made
	// when missing) and that path is returned, also when the write failed;
	// without a usable name the result is empty and nothing is written. Any
	// other record gives its text unchanged; null gives an empty text.
	static std::wstring getFilePathOrContent(const serialize::ns1__FilePathOrContent* record, const std::wstring& folder);

	// ---- SSH public keys ----

	// Whether a name from a document may name a file or folder in a folder of
	// ours: not empty, not "." or "..", no '/', '\\' or NUL.
	static bool isSafeFileName(const std::wstring& name);
	// dataFolder/publickeys/<kind>/<accountName> ("users" or "groups"); empty
	// when the account name is not a safe file name. Paths are wide text
	// here, UTF-8 for the system, whatever the process's locale.
	static std::wstring getPublicKeyFolder(const std::wstring& dataFolder, const std::wstring& kind,
		const std::wstring& accountName);
	// Writes the key text to folder/pubkeyfile.pub (making the folder) and
	// returns that path, also when the write failed. An account name that is
	// not a safe file name, or a folder that does not end in it, writes
	// nothing and gives an empty path.
	static std::wstring writePublicKeyToFile(const std::wstring& folder, const std::wstring& accountName,
		const std::wstring& keyText);

	// ---- SSH authentication ----

	static serialize::ns1__SshAuthentication* getSshAuthentication(soap* ctx, const CXmlSshAuthentication& settings,
		bool embedKeyFile);
	// Updates the settings from the record (null: nothing changes). An
	// embedded key is written with writePublicKeyToFile into keyFolder.
	static void getSshAuthentication(CXmlSshAuthentication& settings, const serialize::ns1__SshAuthentication* record,
		const std::wstring& keyFolder, const std::wstring& accountName);
	// Both map 1, 2 and 3 to themselves and every other number to 0.
	static std::int32_t getSshAuthenticationMethod(std::int32_t method);
	static std::int32_t getXmlSshAuthenticationMethod(std::int32_t method);

	// ---- Passwords ----

	// Sets the password from the record (null: nothing changes).
	static void getPassword(CPassword& password, const serialize::ns1__Password* record);
	// Fill the record from the password; a plain one is hashed into a copy.
	static void getUserPassword(soap* ctx, serialize::ns1__Password* record, const CPassword& password);
	// The same, but an administrator without a password (empty, plain) is
	// written without one, never as the digest of the empty text.
	static void getAdminPassword(soap* ctx, serialize::ns1__Password* record, const CPassword& password);

	// ---- Second factor ----

	static serialize::ns1__MultiFactorAuthentication* getMultiFactorAuthentication(soap* ctx,
		const CMultiFactorAuthentication& mfa);
	// Null or a record without "value" changes nothing.
	static void getMultiFactorAuthentication(CMultiFactorAuthentication& mfa,
		const serialize::ns1__MultiFactorAuthentication* record);
	static serialize::ns1__MultiFactorAuthenticationSettings* getMultiFactorAuthenticationSettings(soap* ctx,
		const MfaOptions& settings);
	// Null changes nothing.
	static void getMultiFactorAuthenticationSettings(MfaOptions& settings,
		const serialize::ns1__MultiFactorAuthenticationSettings* record);

	// ---- Permissions and directories ----

	// Sets the fourteen split attributes from the mask; "rename" and
	// "delete" are left out.
	static void getPermissions(soap* ctx, serialize::ns1__DirectoryPermissions* record, std::int32_t mask);
	// Absent attributes count as false; null gives 0.
	static void getPermissions(std::int32_t& mask, const serialize::ns1__DirectoryPermissions* record);
	static void getVirtualDirectory(soap* ctx, serialize::ns1__VirtualDirectory* record,
		const CXmlDirectory& directory);
	// Null changes nothing.
	static void getVirtualDirectory(CXmlDirectory& directory, const serialize::ns1__VirtualDirectory* record);

	// ---- Protocols ----

	// Mask from the five flags (null: unchanged).
	static void getProtocolsAllowed(std::int32_t& mask, const serialize::ns1__ProtocolsAllowed* record);
	static void getProtocolsAllowed(serialize::ns1__ProtocolsAllowed* record, std::int32_t mask);
	// Also the priority: from "priority" when present, else defaultPriority
	// (null: both unchanged).
	static void getProtocolsAllowed(std::int32_t& mask, std::int32_t& priority,
		const serialize::ns1__ProtocolsAllowed* record, std::int32_t defaultPriority);
	static void getProtocolsAllowed(soap* ctx, serialize::ns1__ProtocolsAllowed* record, std::int32_t mask,
		std::int32_t priority);

	// ---- Group-inheritable properties ----

	// Writers set "priority" ("group" for 1, else "user") and "value"; the
	// date-time writer leaves "value" out for a time below 1.
	static void getUserProperty(soap* ctx, serialize::ns1__UserPropertyBool* record, bool value,
		std::int32_t priority);
	static void getUserProperty(soap* ctx, serialize::ns1__UserPropertyInt* record, std::int32_t value,
		std::int32_t priority);
	static void getUserProperty(soap* ctx, serialize::ns1__UserPropertyULong* record, std::uint64_t value,
		std::int32_t priority);
	static void getUserProperty(soap* ctx, serialize::ns1__UserPropertyDateTime* record, std::int64_t value,
		std::int32_t priority);
	// Readers take the priority from "priority" when present and the value
	// from "value"; without "value" (or without a record) the value is 0
	// (false) and the priority defaultPriority.
	static void getUserProperty(bool& value, std::int32_t& priority, const serialize::ns1__UserPropertyBool* record,
		std::int32_t defaultPriority);
	static void getUserProperty(std::int32_t& value, std::int32_t& priority,
		const serialize::ns1__UserPropertyInt* record, std::int32_t defaultPriority);
	static void getUserProperty(std::uint64_t& value, std::int32_t& priority,
		const serialize::ns1__UserPropertyULong* record, std::int32_t defaultPriority);
	static void getUserProperty(std::int64_t& value, std::int32_t& priority,
		const serialize::ns1__UserPropertyDateTime* record, std::int32_t defaultPriority);

	// The current form of an account's authentication setting: priority, SSH
	// authentication and second-factor settings.
	static void getUserPropertyAuthentication(soap* ctx, serialize::ns1__UserPropertyAuthentication3* record,
		const CXmlSshAuthentication& ssh, const MfaOptions& mfa, std::int32_t priority, bool embedKeyFile);
};
