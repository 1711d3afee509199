// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the property wrappers, directory
// entries and permission sets that user and group records share.
//
// Every member here is optional unless marked 1. The value-and-priority
// wrappers carry a user's own value of a setting that a group can supply:
// priority "user" means the user's value applies, "group" the group's.

// ---------------------------------------------------------------------------
// Value-and-priority wrappers (attributes only; the element is empty)
// ---------------------------------------------------------------------------

class ns1__UserPropertyString {
public:
	@std::wstring *value 0;
	@enum ns1__UserPropertyPriority *priority 0;
	struct soap *soap;
};

class ns1__UserPropertyDateTime {
public:
	@time_t *value 0;
	@enum ns1__UserPropertyPriority *priority 0;
	struct soap *soap;
};

class ns1__UserPropertyULong {
public:
	@ULONG64 *value 0;
	@enum ns1__UserPropertyPriority *priority 0;
	struct soap *soap;
};

class ns1__UserPropertyBool {
public:
	@bool *value 0;
	@enum ns1__UserPropertyPriority *priority 0;
	struct soap *soap;
};

class ns1__UserPropertyInt {
public:
	@int *value 0;
	@enum ns1__UserPropertyPriority *priority 0;
	struct soap *soap;
};

// The protocols an account may use; the five flags are always written.
class ns1__ProtocolsAllowed {
public:
	@enum ns1__UserPropertyPriority *priority 0;
	@bool ftp 1;
	@bool ftps 1;
	@bool sftp 1;
	@bool http 1;
	@bool https 1;
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// SSH authentication and second factors
// ---------------------------------------------------------------------------

class ns1__SshAuthentication;
class ns1__SshPublicKey;
class ns1__MultiFactorAuthentication;
class ns1__MultiFactorAuthenticationSettings;
class ns1__MultiFactorAuthenticationValue;

// Oldest form of the SSH setting: the method and one key as element text.
class ns1__UserPropertyAuthentication {
public:
	std::wstring __item;
	@enum ns1__AuthenticationMethod *method 0;
	@enum ns1__UserPropertyPriority *priority 0;
	@enum ns1__AuthenticationMethodContentType *contentType 0;
	struct soap *soap;
};

// Second form: SSH setting and the account's second-factor record.
class ns1__UserPropertyAuthentication2 {
public:
	@enum ns1__UserPropertyPriority *priority 0;
	ns1__SshAuthentication *ssh 0;
	ns1__MultiFactorAuthentication *twoFactor 0;
	struct soap *soap;
};

// Current form: SSH setting and the second-factor rules.
class ns1__UserPropertyAuthentication3 {
public:
	@enum ns1__UserPropertyPriority *priority 0;
	ns1__SshAuthentication *ssh 0;
	ns1__MultiFactorAuthenticationSettings *mfa 0;
	struct soap *soap;
};

class ns1__SshAuthentication {
public:
	@enum ns1__AuthenticationMethod *method 0;
	std::vector<ns1__SshPublicKey *> publicKey 0;
	struct soap *soap;
};

// One public key: a path, the key text, the key text in Base64 or a
// directory attribute name, as contentType says.
class ns1__SshPublicKey {
public:
	std::wstring __item;
	@enum ns1__AuthenticationMethodContentType *contentType 0;
	struct soap *soap;
};

// Which second-factor rules apply to an account. requiredSSH is the older
// form of MFAPolicySSH and is read only.
class ns1__MultiFactorAuthenticationSettings {
public:
	@bool *allowed 0;
	@bool *required 0;
	@bool *requiredSSH 0;
	@enum ns1__MFAEnforcementPolicy *MFAPolicySSH 0;
	@bool *requiredFTP 0;
	struct soap *soap;
};

// One account's second-factor record.
class ns1__MultiFactorAuthentication {
public:
	@enum ns1__MultiFactorAuthenticationType *type 0;
	@enum ns1__MultiFactorAuthenticationStatus *status 0;
	@bool *allowed 0;
	@bool *required 0;
	@bool *validated 0;
	ns1__MultiFactorAuthenticationValue *value 0;
	int *failedAttempts 0;
	struct soap *soap;
};

// A second factor's secret, in key; the element text is written empty.
class ns1__MultiFactorAuthenticationValue {
public:
	std::wstring __item;
	@enum ns1__MultiFactorAuthenticationValueFormat format 1;
	@enum ns1__MultiFactorAuthenticationValueEncryption *prot 0;
	@std::wstring key 1;
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// Passwords and group membership
// ---------------------------------------------------------------------------

// One stored password; i is the iteration count of the PBKDF2 forms.
class ns1__Password {
public:
	@enum ns1__PasswordType type 1;
	@std::wstring value 1;
	@int *i 0;
	@time_t *lastChange 0;
	@bool *noExpire 0;
	struct soap *soap;
};

// A password history, oldest first as the account keeps it.
class ns1__passwordList {
public:
	std::vector<ns1__Password *> password 0;
	struct soap *soap;
};

class ns1__groupMember;

class ns1__groupList {
public:
	std::vector<ns1__groupMember *> group 0;
	struct soap *soap;
};

class ns1__groupMember {
public:
	@std::wstring name 1;
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// Directories and permission sets
// ---------------------------------------------------------------------------

class ns1__VirtualDirectory;
class ns1__DirectoryPermissions;

class ns1__directoryList {
public:
	std::vector<ns1__VirtualDirectory *> root 0;
	struct soap *soap;
};

// One directory of an account: its virtual name, real path and rights.
class ns1__VirtualDirectory {
public:
	std::wstring name 1;
	std::wstring path 1;
	ns1__DirectoryPermissions *permissions 1;
	struct soap *soap;
};

// One permission set; rename and delete are the older combined forms of the
// file and directory pairs and are read only. The trailing underscore of
// delete_ keeps the C++ keyword out of the way; the attribute is "delete".
class ns1__DirectoryPermissions {
public:
	@bool *listFiles 0;
	@bool *listDirs 0;
	@bool *download 0;
	@bool *upload 0;
	@bool *rename 0;
	@bool *renameFiles 0;
	@bool *renameDirs 0;
	@bool *delete_ 0;
	@bool *deleteFiles 0;
	@bool *deleteDirs 0;
	@bool *createDirectory 0;
	@bool *displayHidden 0;
	@bool *zip 0;
	@bool *unzip 0;
	@bool *share 0;
	@bool *shareUpload 0;
	struct soap *soap;
};
