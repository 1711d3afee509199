#pragma once
// The fixed reply lines of the FTP control session and its command
// handlers, and the log texts that advise the administrator. Replies are
// whole lines ending in CR LF; lines with a "%" placeholder are formatted by
// their handler.

namespace ftpreply {

// ---- session gates and framing
inline constexpr wchar_t kSecureAuthRequired[] = L"521 Not logged in - Secure authentication required\r\n";
inline constexpr wchar_t kNotLoggedIn[] = L"530 Not logged in\r\n";
inline constexpr wchar_t kUnrecognized[] = L"502 Unrecognized or unsupported command\r\n";
inline constexpr wchar_t kDefaultWelcome[] =
	L"220-Welcome to Quillmar FTP Server\r\n220 Created by Tamberly Software\r\n";
inline constexpr wchar_t kDefaultGoodbye[] = L"221 Goodbye\r\n";

// ---- login
inline constexpr wchar_t kUserOkFormat[] = L"331 User %ls, password please\r\n";
inline constexpr wchar_t kSecureConnectionRequired[] = L"530 Secure connection required\r\n";
inline constexpr wchar_t kLoggedIn[] = L"230 Password Ok, User logged in\r\n";
inline constexpr wchar_t kLoginFailed[] =
	L"530 Not logged in. Username/password incorrect, user disabled, or user logged in too many times\r\n";
inline constexpr wchar_t kLoginFailedReason[] =
	L"Username/password incorrect, user disabled, or user logged in too many times";
inline constexpr wchar_t kAcctUnsupported[] = L"526 Account command unsupported\r\n";
inline constexpr wchar_t kReinitialized[] = L"220 User information flushed\r\n";
inline constexpr wchar_t kHostUnsupported[] = L"502 This server does not support the HOST command\r\n";
inline constexpr wchar_t kLangEnglish[] = L"200 EN\r\n";
inline constexpr wchar_t kUnsupportedFeature[] = L"501 Unsupported feature\r\n";
inline constexpr wchar_t kCommandOkay[] = L"200 Command okay\r\n";
inline constexpr wchar_t kCsidPrefix[] = L"200 Name=Quillmar FTP Server; Version=";
inline constexpr wchar_t kCsidSuffix[] = L"; CaseSensitive=0;\r\n";

// ---- OPTS
inline constexpr wchar_t kUtf8On[] = L"200 UTF8 support on\r\n";
inline constexpr wchar_t kUtf8Off[] = L"200 UTF8 support off\r\n";
inline constexpr wchar_t kUnknownHashAlgorithm[] = L"501 Unknown algorithm, current selection not changed\r\n";
inline constexpr wchar_t kModeZLevelFormat[] = L"200 MODE Z LEVEL set to %d.\r\n";
inline constexpr wchar_t kModeZBlockSize[] = L"501 MODE Z BLOCKSIZE is not available.\r\n";

// ---- security
inline constexpr wchar_t kTlsNotAccepted[] = L"421 The server is currently not accepting secure connections\r\n";
inline constexpr wchar_t kUpgradeDisabled[] =
	L"534 The server is not currently allowing FTP connections to be upgraded to TLS\r\n";
inline constexpr wchar_t kAuthUnsupported[] = L"532 Authentication protocol unsupported\r\n";
inline constexpr wchar_t kAuthAccepted[] = L"234 Authentication method accepted\r\n";
inline constexpr wchar_t kAlreadySecured[] = L"503 Control connection already secured\r\n";
inline constexpr wchar_t kTlsNegotiationFailed[] = L"421 Unable to negotiate secure connection\r\n";
inline constexpr wchar_t kPbszOk[] = L"200 PBSZ=0\r\n";
inline constexpr wchar_t kPbszAfterCcc[] = L"533 Cannot accept PBSZ after a CCC command\r\n";
inline constexpr wchar_t kProtAfterCcc[] = L"533 Cannot change PROT level after a CCC command\r\n";
inline constexpr wchar_t kProtClearDenied[] = L"534 Clear data channel request denied for policy reasons\r\n";
inline constexpr wchar_t kProtClear[] = L"200 Clearing data channel\r\n";
inline constexpr wchar_t kProtPrivate[] = L"200 PROT P OK, data channel will be secured\r\n";
inline constexpr wchar_t kProtUnknown[] = L"504 PROT setting not recognized\r\n";
inline constexpr wchar_t kCccNotSecured[] = L"533 Control connection not secured\r\n";
inline constexpr wchar_t kCccDenied[] = L"534 CCC denied for policy reasons\r\n";
inline constexpr wchar_t kCccDone[] = L"200 Control channel cleared\r\n";
inline constexpr wchar_t kAdatUnsupported[] = L"503 AUTH command not received\r\n";

// ---- data ports
inline constexpr wchar_t kPasvFormat[] = L"227 Entering Passive Mode (%ls,%d,%d)\r\n";
inline constexpr wchar_t kPasvFailed[] = L"421 PASV command failed\r\n";
inline constexpr wchar_t kEpsvFormat[] = L"229 Entering Extended Passive Mode (|||%d|)\r\n";
inline constexpr wchar_t kEpsvFailed[] = L"421 EPSV command failed\r\n";
inline constexpr wchar_t kPortOk[] = L"200 Port command received\r\n";
inline constexpr wchar_t kPortInvalid[] = L"500 Port command invalid\r\n";
inline constexpr wchar_t kEprtOk[] = L"200 EPRT command okay\r\n";
inline constexpr wchar_t kEprtSyntax[] = L"501 Syntax error in parameters or arguments\r\n";
inline constexpr wchar_t kEprtRefused[] = L"501 Requested endpoint failed security check\r\n";
inline constexpr wchar_t kEprtProtocol[] = L"522 Network protocol is unsupported (1,2)\r\n";

// BEGIN data-connection replies
// END data-connection replies

// BEGIN transfer-commands replies
// END transfer-commands replies

// BEGIN listing replies
// END listing replies

// BEGIN file-commands replies
// END file-commands replies

// BEGIN site-commands replies
// END site-commands replies

// BEGIN hash-commands replies
// END hash-commands replies

} // namespace ftpreply

namespace ftpadvice {

inline constexpr wchar_t kEnableTlsForFtps[] = L"You must enable TLS/SSL from the Security page of the Server "
											   L"Manager and ensure a key pair is available to establish FTPS "
											   L"connections";
inline constexpr wchar_t kEnableTlsForFtpes[] = L"You must enable TLS/SSL from the Security page of the Server "
												L"Manager and ensure a key pair is available to establish FTPES "
												L"connections";
inline constexpr wchar_t kUpgradeDisabled[] = L"Current settings have disabled TLS upgrade of FTP connections";
inline constexpr wchar_t kCheckFirewall[] =
	L"Check that a firewall is not blocking connections and try setting a new welcome message";

} // namespace ftpadvice
