// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the administrator accounts file.
//
// Root "quillmar" of type ns1:AdminAccountType: the older list of native
// administrators (always written empty, still read), the current list whose
// items name their class with xsi:type, and the per-administrator settings
// of administrators from directory sources. Password, password history and
// second-factor records are those of the account records (AccountSchema.h).

// ---------------------------------------------------------------------------
// Administrator accounts file: root "quillmar" of type ns1:AdminAccountType
// ---------------------------------------------------------------------------

class ns1__admins;
class ns1__admin;
class ns1__AdminConfigList;
class ns1__AdminConfig;
class ns1__AdminPermissions;
class ns1__AdminUiSettings;
class ns1__AuthSourceData;
class ns1__AuthSourceDataEntry;
class ns1__AdminCustomSettingEntry;

class ns1__AdminAccountType {
public:
	@std::wstring version 1;                  // "1.0" in the written file
	ns1__admins *admins 1;                    // older list; written empty
	ns1__AdminConfigList *adminConfigs 0;     // the administrators
	ns1__AuthSourceData *authSourceData 0;    // settings of directory administrators
	struct soap *soap;
};

// The older list of native administrators, read only.
class ns1__admins {
public:
	std::vector<ns1__admin *> admin 0;
	struct soap *soap;
};

// One administrator of the older list: the rights are flags of their own.
class ns1__admin {
public:
	@std::wstring *desc 0;
	@std::wstring *name 0;
	ns1__Password *password 1;
	ns1__passwordList *oldPasswords 0;
	bool modifyControl 1;
	bool modifyConfig 1;
	bool modifyUsers 1;
	bool modifyLDAP 1;
	bool modifyAD 1;
	bool modifyIP 1;
	bool modifyEvents 1;
	bool modifyReports 1;
	bool *modifyLocalization 0;               // absent: not granted
	bool *primary 0;                          // absent: not the primary administrator
	ns1__MultiFactorAuthenticationSettings *mfa 0;
	ns1__MultiFactorAuthentication *twoFactor 0;
	ns1__AdminUiSettings *uiSettings 0;
	struct soap *soap;
};

// The administrators; each item is one of the two derived classes below,
// named by its xsi:type. An item of the base class carries no account.
class ns1__AdminConfigList {
public:
	std::vector<ns1__AdminConfig *> admin 0;
	struct soap *soap;
};

class ns1__AdminConfig {
public:
	@std::wstring guid 1;
	@std::wstring name 1;
	@std::wstring *desc 0;
	@std::wstring authSource 1;               // "{NATIVE_ADMIN_AUTH_ID}" for native administrators
	ns1__AdminPermissions *permissions 1;
	ns1__MultiFactorAuthenticationSettings *mfa 1;
	struct soap *soap;
};

// An administrator whose name and password the server keeps.
class ns1__NativeAdminByName : public ns1__AdminConfig {
public:
	ns1__Password *password 1;
	ns1__passwordList *oldPasswords 1;        // newest first
	bool primary 1;
	ns1__MultiFactorAuthentication *twoFactor 1;
	ns1__AdminUiSettings *uiSettings 1;
};

// A user or group of a directory source, named by its distinguished name.
class ns1__DirectoryAdminByDn : public ns1__AdminConfig {
public:
	std::wstring objectType 1;                // "user" or "group"
	std::wstring objectDn 1;
};

// The rights; modifyUsers, modifyLDAP and modifyAD are one right.
class ns1__AdminPermissions {
public:
	bool modifyControl 1;
	bool modifyConfig 1;
	bool modifyUsers 1;
	bool modifyLDAP 1;
	bool modifyAD 1;
	bool modifyIP 1;
	bool modifyEvents 1;
	bool modifyReports 1;
	bool modifyLocalization 1;
	struct soap *soap;
};

class ns1__AdminUiSettings {
public:
	bool *showSidebar 0;                      // absent: shown
	struct soap *soap;
};

class ns1__AuthSourceData {
public:
	std::vector<ns1__AuthSourceDataEntry *> authenticationSource 0;
	struct soap *soap;
};

// The settings of the administrators of one source.
class ns1__AuthSourceDataEntry {
public:
	@std::wstring guid 1;
	std::vector<ns1__AdminCustomSettingEntry *> adminCustomSetting 0;
	struct soap *soap;
};

class ns1__AdminCustomSettingEntry {
public:
	@std::wstring adminIdentifier 1;
	ns1__MultiFactorAuthentication *twoFactor 0;
	ns1__AdminUiSettings *uiSettings 0;
	struct soap *soap;
};
