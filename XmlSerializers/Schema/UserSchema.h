// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the users file and the groups file.
//
// Both documents have the root "quillmar" holding one list element with a
// layout version and one element per account. Every attribute of a user or
// group is optional (absent = the store's default applies); the required
// children are marked 1.

// ---------------------------------------------------------------------------
// Users file: root "quillmar" of type ns1:UserAccountType
// ---------------------------------------------------------------------------

class ns1__profiles;
class ns1__user;

class ns1__UserAccountType {
public:
	ns1__profiles *profiles 1;            // the user list
	struct soap *soap;
};

class ns1__profiles {
public:
	@float *version 0;                    // layout version, written as 2
	std::vector<ns1__user *> user 0;      // one per account, in store order
	struct soap *soap;
};

// One account. The twelve settings a user may take from its group are
// value-and-priority wrappers; of the three forms of the authentication
// setting only authenticationSettings is written, the older two are read.
class ns1__user {
public:
	@time_t *lastLogin 0;                 // last successful login
	@std::wstring *lastLoginIP 0;         // its client address, as text
	@time_t *createDate 0;
	@bool *notifiedExpiringPassword 0;    // told that the password expires soon
	@bool *requirePasswordChange 0;       // must change it at the next login
	@std::wstring *email 0;
	@std::wstring *tel 0;
	@std::wstring *mobile 0;
	@std::wstring *desc 0;
	@std::wstring *sname 0;               // surname
	@std::wstring *fname 0;               // first name
	@std::wstring *name 0;                // user name: the account's key

	ns1__Password *password 1;            // the current password
	ns1__passwordList *oldPasswords 1;    // the password history
	ns1__UserPropertyAuthentication *authMethod 0;
	ns1__UserPropertyAuthentication2 *authentication 0;
	ns1__UserPropertyAuthentication3 *authenticationSettings 0;
	ns1__UserPropertyBool *isAllowPasswordChange 0;
	ns1__UserPropertyBool *isAnonymous 0;
	ns1__UserPropertyBool *isSimpleDirectoryMode 0;
	ns1__UserPropertyBool *isDisabled 0;
	ns1__UserPropertyInt *maxLoginsAllowed 0;
	ns1__UserPropertyBool *requireSecureControl 0;
	ns1__UserPropertyBool *requireSecureData 0;
	ns1__UserPropertyDateTime *disableAfterTime 0;
	ns1__ProtocolsAllowed *protocols 0;
	ns1__UserPropertyULong *maxUploadFilesize 0;
	ns1__UserPropertyString *ipAllowedList 0; // entries joined by ","
	ns1__groupList *groupList 0;          // the user's group (the last entry counts)
	ns1__groupList *secondaryGroupList 0; // further groups
	ns1__directoryList *rootList 0;       // the user's directories
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// Groups file: root "quillmar" of type ns1:GroupAccountType
// ---------------------------------------------------------------------------

class ns1__groups;
class ns1__group;

class ns1__GroupAccountType {
public:
	ns1__groups *groups 1;                // the group list
	struct soap *soap;
};

class ns1__groups {
public:
	@float *version 0;                    // layout version, written as 2
	std::vector<ns1__group *> group 0;    // one per group, in store order
	struct soap *soap;
};

// One group: the values its members take when their priority is "group".
// The settings are plain attributes, without priorities.
class ns1__group {
public:
	@bool *isAllowPasswordChange 0;
	@bool *isAnonymous 0;
	@bool *isSimpleDirectoryMode 0;
	@bool *isDisabled 0;
	@int *maxLoginsAllowed 0;
	@bool *requireSecureControl 0;
	@bool *requireSecureData 0;
	@time_t *disableAfterTime 0;
	@ULONG64 *maxUploadFilesize 0;        // bytes
	@std::wstring *ipAllowedList 0;       // entries joined by ","
	@std::wstring *desc 0;
	@std::wstring *name 0;                // group name: the group's key

	ns1__UserPropertyAuthentication *authMethod 0; // older form, read only
	ns1__SshAuthentication *sshAuthentication 0;
	ns1__MultiFactorAuthentication *twoFactor 0;   // neither written nor used
	ns1__MultiFactorAuthenticationSettings *mfa 0;
	ns1__ProtocolsAllowed *protocols 0;
	ns1__directoryList *rootList 1;       // the group's directories
	struct soap *soap;
};
