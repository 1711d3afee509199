// Interface declaration of the configuration-file schema: the XML types of
// the server's data files (users, groups, listeners, authentication sources,
// ...). This is a gSOAP interface header, not a C++ header: soapcpp2 reads it
// at build time and writes the bindings (classes, readers, writers, the
// element dispatch, the XML schema "ns1.xsd" and the namespace table
// "serialize.nsmap") into the build tree. Code includes the generated
// "XmlSerializers/Schema/serializeH.h", never this file.
//
// Conventions of the declaration:
// - Every type lives in the C++ namespace `serialize`; the XML type ns1:Name
//   is the class or enumeration `ns1__Name`.
// - A member `x` is the element ns1:x; a member marked `@` is the attribute
//   x, written without a prefix (attribute form unqualified).
// - Occurrence: a member followed by 1 is required, 0 optional; optional
//   members and children are pointers (null = absent), repeated members are
//   std::vector (a run of sibling elements).
// - In an identifier `_` stands for '-' in the XML name, `_USCORE` for '_'
//   and `_x0020` for a blank; enumeration constants are prefixed with their
//   type's name and a double underscore, which does not reach the XML.
// - Every class ends with the back-pointer `soap` to its owning context.
//
// Sections, in order: namespace; simple types; enumerations; classes by
// data file (one section per file; shared classes sit in the section of the
// first file that needs them). New record types go into the section of
// their data file.

//gsoap ns1 schema namespace: http://schemas.quillmar.net/common
//gsoap ns1 schema form: qualified
//gsoap ns1 schema attributeForm: unqualified

namespace serialize {

#import "stlvector.h"

// ---------------------------------------------------------------------------
// Simple types
// ---------------------------------------------------------------------------

// Built-in types are the runtime's: bool (xsd:boolean), int (xsd:int),
// LONG64 (xsd:long), unsigned short / unsigned int / ULONG64, float and
// time_t (xsd:dateTime). Text is std::wstring (xsd:string).

// The decimal text of a non-negative integer, with an optional plus sign
// (the HSTS max-age of a listener).
typedef std::wstring xsd__nonNegativeInteger "\\+?\\d+";

// The closed vocabularies of the saved report queries: wide strings
// restricted by a pattern. XML Schema patterns always match the whole text,
// so they carry no anchors.
typedef std::wstring ns1__ReportQueryType "(user|session|audit|account|folder|server|storage)";
typedef std::wstring ns1__ReportQueryDateModeType "(range|search_back)";
typedef std::wstring ns1__ReportQuerySortType "(host|user|time|file)";
typedef std::wstring ns1__ReportQueryStorageType "(none|local|remote|all)";
typedef std::wstring ns1__ReportQueryOpType "(dl|pubDl|up|pubUp|cp|mv|del|createDir|z|uz|s|em)";
typedef std::wstring ns1__ReportQueryDateScheduleFromType "(h|d|w|m|y)";

// ---------------------------------------------------------------------------
// Enumerations. Values are numbered 0, 1, 2, ... in the order given; the
// symbols are the texts in the files.
// ---------------------------------------------------------------------------

// What the text of a file-or-content element is (XML type ns1:enum-1).
enum ns1__enum_1 {
	ns1__enum_1__filePath,
	ns1__enum_1__fileContentText,
	ns1__enum_1__fileContentBase64
};

enum ns1__FolderMonitorStatus {
	ns1__FolderMonitorStatus__unknown,
	ns1__FolderMonitorStatus__success,
	ns1__FolderMonitorStatus__fail
};

enum ns1__TimeUnit {
	ns1__TimeUnit__hours,
	ns1__TimeUnit__days
};

enum ns1__SyncStatus {
	ns1__SyncStatus__unknown,
	ns1__SyncStatus__success,
	ns1__SyncStatus__fail
};

enum ns1__IpAccessMode {
	ns1__IpAccessMode__denyListed,
	ns1__IpAccessMode__allowListed
};

enum ns1__IpAccessRangeType {
	ns1__IpAccessRangeType__single,
	ns1__IpAccessRangeType__range
};

enum ns1__GeolocationServiceFailureMode {
	ns1__GeolocationServiceFailureMode__deny,
	ns1__GeolocationServiceFailureMode__allow
};

enum ns1__CountryBlockingMode {
	ns1__CountryBlockingMode__denyListed,
	ns1__CountryBlockingMode__allowListed
};

enum ns1__UserPropertyPriority {
	ns1__UserPropertyPriority__user,
	ns1__UserPropertyPriority__group
};

enum ns1__MFAEnforcementPolicy {
	ns1__MFAEnforcementPolicy__never,
	ns1__MFAEnforcementPolicy__ifEnabled,
	ns1__MFAEnforcementPolicy__required
};

enum ns1__MultiFactorAuthenticationStatus {
	ns1__MultiFactorAuthenticationStatus__disabled,
	ns1__MultiFactorAuthenticationStatus__lockedOut,
	ns1__MultiFactorAuthenticationStatus__enabled
};

enum ns1__MultiFactorAuthenticationType {
	ns1__MultiFactorAuthenticationType__none,
	ns1__MultiFactorAuthenticationType__totpHmacSha1,
	ns1__MultiFactorAuthenticationType__totpHmacSha256,
	ns1__MultiFactorAuthenticationType__totpHmacSha512,
	ns1__MultiFactorAuthenticationType__duoWeb
};

enum ns1__MultiFactorAuthenticationValueEncryption {
	ns1__MultiFactorAuthenticationValueEncryption__none,
	ns1__MultiFactorAuthenticationValueEncryption__simple,
	ns1__MultiFactorAuthenticationValueEncryption__userPassword
};

enum ns1__MultiFactorAuthenticationValueFormat {
	ns1__MultiFactorAuthenticationValueFormat__none,
	ns1__MultiFactorAuthenticationValueFormat__base16,
	ns1__MultiFactorAuthenticationValueFormat__base32,
	ns1__MultiFactorAuthenticationValueFormat__base64,
	ns1__MultiFactorAuthenticationValueFormat__directoryAttribute
};

enum ns1__AuthenticationMethodContentType {
	ns1__AuthenticationMethodContentType__filePath,
	ns1__AuthenticationMethodContentType__fileContent,
	ns1__AuthenticationMethodContentType__fileContentBase64,
	ns1__AuthenticationMethodContentType__directoryAttribute
};

enum ns1__AuthenticationMethod {
	ns1__AuthenticationMethod__password,
	ns1__AuthenticationMethod__public_USCOREkey,
	ns1__AuthenticationMethod__password_USCOREand_USCOREpublic_USCOREkey,
	ns1__AuthenticationMethod__password_USCOREor_USCOREpublic_USCOREkey
};

enum ns1__PublicFileNotificationType {
	ns1__PublicFileNotificationType__never,
	ns1__PublicFileNotificationType__onetime,
	ns1__PublicFileNotificationType__always,
	ns1__PublicFileNotificationType__summarize
};

enum ns1__RepeatFrequency {
	ns1__RepeatFrequency__never,
	ns1__RepeatFrequency__minutes,
	ns1__RepeatFrequency__hours,
	ns1__RepeatFrequency__days,
	ns1__RepeatFrequency__weekdays,
	ns1__RepeatFrequency__weeks,
	ns1__RepeatFrequency__months,
	ns1__RepeatFrequency__years
};

enum ns1__EventFilterOp {
	ns1__EventFilterOp__greaterThan,
	ns1__EventFilterOp__greaterThanEq,
	ns1__EventFilterOp__lessThan,
	ns1__EventFilterOp__lessThanEq,
	ns1__EventFilterOp__equalTo,
	ns1__EventFilterOp__notEqualTo,
	ns1__EventFilterOp__contains,
	ns1__EventFilterOp__notContain,
	ns1__EventFilterOp__startsWith,
	ns1__EventFilterOp__endsWith,
	ns1__EventFilterOp__regExMatch
};

enum ns1__EventFilterBoolOp {
	ns1__EventFilterBoolOp__and,
	ns1__EventFilterBoolOp__or,
	ns1__EventFilterBoolOp__xor
};

enum ns1__EventFilterMode {
	ns1__EventFilterMode__matchAnyOf,
	ns1__EventFilterMode__matchAllOf,
	ns1__EventFilterMode__matchAllEvents
};

enum ns1__ServerOpType {
	ns1__ServerOpType__deleteUser,
	ns1__ServerOpType__disableUser,
	ns1__ServerOpType__deleteGroup,
	ns1__ServerOpType__disableGroup,
	ns1__ServerOpType__revokePublicShare,
	ns1__ServerOpType__wait,
	ns1__ServerOpType__performBackup
};

enum ns1__FileOpType {
	ns1__FileOpType__copyFile,
	ns1__FileOpType__moveFile,
	ns1__FileOpType__deleteFile,
	ns1__FileOpType__createDir,
	ns1__FileOpType__deleteDir,
	ns1__FileOpType__zipFile,
	ns1__FileOpType__unzipFile
};

enum ns1__EmailSecurityType {
	ns1__EmailSecurityType__none,
	ns1__EmailSecurityType__starttls,
	ns1__EmailSecurityType__tls_USCOREssl
};

enum ns1__PasswordType {
	ns1__PasswordType__plain,
	ns1__PasswordType__md5,
	ns1__PasswordType__sha1,
	ns1__PasswordType__sha256,
	ns1__PasswordType__sha512,
	ns1__PasswordType__pbkdf2HmacSha256,
	ns1__PasswordType__pbkdf2HmacSha512
};

enum ns1__LDAPSearchPaging {
	ns1__LDAPSearchPaging__auto_USCOREdetect,
	ns1__LDAPSearchPaging__disable,
	ns1__LDAPSearchPaging__enable
};

enum ns1__GroupMembershipAttribute {
	ns1__GroupMembershipAttribute__groupId,
	ns1__GroupMembershipAttribute__name
};

enum ns1__SAMLAssertableUserAttributes {
	ns1__SAMLAssertableUserAttributes__email,
	ns1__SAMLAssertableUserAttributes__tel,
	ns1__SAMLAssertableUserAttributes__mobile,
	ns1__SAMLAssertableUserAttributes__sname,
	ns1__SAMLAssertableUserAttributes__fname,
	ns1__SAMLAssertableUserAttributes__name
};

enum ns1__SAMLSigningRequirement {
	ns1__SAMLSigningRequirement__Response,
	ns1__SAMLSigningRequirement__Assertion,
	ns1__SAMLSigningRequirement__ResponseAndAssertion
};

// The protocol of a listener. Three symbols hold a blank.
enum ns1__ListenerType {
	ns1__ListenerType__FTP,
	ns1__ListenerType__FTPS,
	ns1__ListenerType__SSH_x0020SFTP,
	ns1__ListenerType__HTTP,
	ns1__ListenerType__HTTPS,
	ns1__ListenerType__TFTP,
	ns1__ListenerType__HTTP_x0020Admin,
	ns1__ListenerType__HTTPS_x0020Admin
};

enum ns1__PassiveMode {
	ns1__PassiveMode__Auto,
	ns1__PassiveMode__DNS,
	ns1__PassiveMode__DirectIP
};

enum ns1__AdMappingType {
	ns1__AdMappingType__usr2grp,
	ns1__AdMappingType__grp2grp
};

// A bit set, written as the blank-separated symbols of its set bits; "none"
// is a bit of its own, the empty set is 0.
enum * ns1__PublicFileNotificationTrigger {
	ns1__PublicFileNotificationTrigger__none = 1,
	ns1__PublicFileNotificationTrigger__all = 2,
	ns1__PublicFileNotificationTrigger__download = 4,
	ns1__PublicFileNotificationTrigger__upload = 8
};

// ---------------------------------------------------------------------------
// Listeners file: root "quillmar" of type ns1:InterfacesType
// ---------------------------------------------------------------------------

class ns1__ListenerList;
class ns1__Listener;
class ns1__ListenerOpts;
class ns1__PassiveOpts;
class ns1__HSTSOpts;
class ns1__CaptchaOpts;
class ns1__FilePathOrContent;

class ns1__InterfacesType {
public:
	@std::wstring version 1;              // written as "2.0"
	ns1__ListenerList *listeners 1;       // every listener of the server
	struct soap *soap;
};

class ns1__ListenerList {
public:
	std::vector<ns1__Listener *> listener 0;
	struct soap *soap;
};

class ns1__Listener {
public:
	@std::wstring ipAddress 1;            // the address the listener binds
	@enum ns1__ListenerType type 1;       // its protocol
	ns1__ListenerOpts *options 1;
	struct soap *soap;
};

// The first six members apply to every listener; the others to the
// protocols the listener serializer writes them for.
class ns1__ListenerOpts {
public:
	bool isActive 1;
	bool *isHidden 0;
	bool allowLogin 1;
	unsigned short listenPort 1;
	int connectionLimit 1;
	bool showWelcomeMsg 1;
	bool *allowSCP 0;
	ns1__PassiveOpts *passiveSettings 0;
	bool *requiresSecureControl 0;
	bool *requiresSecureData 0;
	bool *requiresSessionReuse 0;
	bool *redirectToHttps 0;
	unsigned short *httpsRedirectPort 0;
	std::wstring *logoPath 0;             // older files only; never written
	ns1__FilePathOrContent *headerLogo 0;
	std::wstring *loginIconPath 0;        // older files only; never written
	ns1__FilePathOrContent *loginIcon 0;
	std::wstring *defaultTheme 0;
	std::wstring *companyName 0;
	bool *allowWebAccountRequest 0;
	int *defaultWebDirList 0;
	bool *showTimezone 0;
	bool *showLocalTime 0;
	bool *allowUpdate 0;
	bool *hideAccountSettings 0;
	bool *zipOperationDownloadOnly 0;
	ns1__CaptchaOpts *captcha 0;
	bool *allowPasswordReset 0;
	bool *allowAccountRecovery 0;
	bool *requireWelcomeAcknowledgment 0;
	ns1__HSTSOpts *hsts 0;
	struct soap *soap;
};

// The address that FTP passive-mode replies announce.
class ns1__PassiveOpts {
public:
	@enum ns1__PassiveMode mode 1;
	std::wstring ipAddress 1;
	std::wstring dnsAddress 1;
	bool dontUseExternalIPForLocal 1;
	bool *useLocalIPForPassiveWhenPlainFTP 0;
	struct soap *soap;
};

// HTTP Strict Transport Security; attributes only.
class ns1__HSTSOpts {
public:
	@bool *enable 0;
	@bool *includesubdomains 0;
	@bool *preload 0;
	@xsd__nonNegativeInteger *age 0;      // decimal seconds; not interpreted
	struct soap *soap;
};

// CAPTCHA on the web client's pages.
class ns1__CaptchaOpts {
public:
	@bool *showLogin 0;
	@bool *showRequest 0;
	@bool *showPassReset 0;
	@bool *showAccountRecovery 0;
	std::wstring *privateKey 0;           // protected form
	std::wstring *publicKey 0;
	struct soap *soap;
};

// A file given by its path or embedded as its content (text of the element).
class ns1__FilePathOrContent {
public:
	std::wstring __item;
	@enum ns1__enum_1 *contentType 0;
	@std::wstring *contentName 0;
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// Authentication sources file: root "quillmar" of type ns1:AuthenticationType
// ---------------------------------------------------------------------------

class ns1__AuthenticationList;
class ns1__AuthConfig;

class ns1__AuthenticationType {
public:
	@std::wstring version 1;                  // written as "1.0"
	std::wstring authenticationOrder 1;       // source ids in priority order, joined by ","
	ns1__AuthenticationList *authentication 1;
	struct soap *soap;
};

// The configured sources; each entry is written by its own class, a derived
// one naming itself with xsi:type.
class ns1__AuthenticationList {
public:
	std::vector<ns1__AuthConfig *> authenticator 0;
	struct soap *soap;
};

// Base of the source records: the source's identifier.
class ns1__AuthConfig {
public:
	@std::wstring guid 1;
	struct soap *soap;
};

// The server's own accounts.
class ns1__QuillmarNativeConfiguration : public ns1__AuthConfig {
public:
	bool enable 1;
};

class ns1__MappingList;
class ns1__UserMapping;
class ns1__DirectoryPermissions;          // the account records' permission set

// An Active Directory (or Windows domain) source for ordinary users. The
// bind password is the protected text, never the clear password.
class ns1__ActiveDirectoryConfiguration : public ns1__AuthConfig {
public:
	bool enable 1;
	std::wstring *label 0;
	bool requireSecurityGroup 1;
	std::wstring securityGroup 1;
	int userDirectoryMappingMode 1;
	std::wstring authenticationDomain 1;
	std::wstring authenticationServer 1;
	std::wstring quillmarGroup 1;
	std::wstring rootDirectory 1;
	ns1__DirectoryPermissions *rootDirectoryPermissions 0;
	std::wstring *adUserDirAttribute 0;
	ns1__MappingList *mapping 1;              // null is written as an empty table
	std::wstring *bindUsername 0;
	std::wstring *bindPassword 0;             // protected form
	bool *bindUseSealing 0;
	bool *bindUseSSL 0;
};

// An Active Directory domain whose accounts may log in as administrators.
class ns1__ADAdminDirectoryConfiguration : public ns1__AuthConfig {
public:
	bool enable 1;
	std::wstring *label 0;
	std::wstring authenticationDomain 1;
	std::wstring authenticationServer 1;
	std::wstring *bindUsername 0;
	std::wstring *bindPassword 0;             // protected form
	bool *bindUseSealing 0;
	bool *bindUseSSL 0;
};

// An LDAP directory source. userDNPassword is the protected text that the
// source record keeps.
class ns1__LdapConfiguration : public ns1__AuthConfig {
public:
	bool enable 1;
	bool enableSSL 1;
	std::wstring *label 0;
	std::wstring server 1;
	int port 1;
	std::wstring baseDN 1;
	std::wstring userDN 1;
	std::wstring userDNPassword 1;            // protected form
	std::wstring userAttributeName 1;
	std::wstring selectedGroup 1;
	std::wstring searchFilter 1;
	int searchScope 1;
	enum ns1__LDAPSearchPaging *searchPaging 0;
	std::wstring globalHomeDir 1;
	int userDirectoryMappingMode 1;
	ns1__DirectoryPermissions *homeDirectoryPermissions 0;
	std::wstring *ldapUserDirAttribute 0;
	ns1__MappingList *mapping 1;              // null is written as an empty table
};

// A table that maps directory (or identity-provider) users or groups to
// groups of this server. The table and its entries share the element name
// ns1:mapping.
class ns1__MappingList {
public:
	@std::wstring *type 0;                    // "ad" or "ldap"; unset in SAML records
	std::vector<ns1__UserMapping *> mapping 0;
	struct soap *soap;
};

class ns1__UserMapping {
public:
	@enum ns1__AdMappingType *mapType 0;      // absent: a user-to-group entry
	std::wstring from 1;                      // the directory's user or group
	std::wstring to 1;                        // the group of this server
	struct soap *soap;
};

// ---------------------------------------------------------------------------
// Account records, kept in files of their own and read here in order: the
// property wrappers, directories and permissions that users and groups
// share, then the users and groups files.
// ---------------------------------------------------------------------------
#import "AccountSchema.h"
#import "UserSchema.h"

// ---------------------------------------------------------------------------
// The IP access list, backup servers and MIME map files, each in a file of
// its own.
// ---------------------------------------------------------------------------
#import "IpAccessSchema.h"
#import "SyncServerSchema.h"
#import "MimeMappingSchema.h"

// The administrator accounts file.
#import "AdminSchema.h"

// The events file: action sinks, rules with their conditions and actions,
// and the layout of event e-mails.
#import "EventSchema.h"

} // namespace serialize
