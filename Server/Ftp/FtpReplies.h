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
inline constexpr wchar_t kDefaultRefused[] = L"421 Not currently accepting logins at this address. Try back later.\r\n";
inline constexpr wchar_t kDefaultConnectionLimit[] = L"421 Max connections reached. Try again later.\r\n";
inline constexpr wchar_t kLoginTimeout[] = L"421 Login time-out, closing control connection\r\n";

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
inline constexpr wchar_t kMlstOptsPrefix[] = L"200 MLST OPTS";
inline constexpr wchar_t kMlstOptsInvalid[] = L"501 Invalid MLST options\r\n";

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
inline constexpr wchar_t kEpsvProtocol[] = L"522 Network protocol not supported, use (1,2)\r\n";
// After EPSV ALL every other data-port command is refused: the verb is
// placed between the two parts.
inline constexpr wchar_t kAfterEpsvAllPrefix[] = L"503 ";
inline constexpr wchar_t kAfterEpsvAllSuffix[] = L" not allowed after EPSV ALL\r\n";

// BEGIN data-connection replies
inline constexpr char kOpeningDataConnection[] = "150 Opening data connection\r\n";
inline constexpr wchar_t kDataProtectionRequired[] = L"521 Data connection cannot be opened with this PROT setting\r\n";
inline constexpr wchar_t kCannotOpenDataConnection[] = L"425 Unable to open the data connection\r\n";
inline constexpr wchar_t kCannotSecureDataConnection[] = L"522 Unable to secure data connection\r\n";
// END data-connection replies

// BEGIN transfer-commands replies
// The transfer commands keep their texts apart: several groups answer
// with similar lines.
namespace transfer {
inline constexpr wchar_t kTransferComplete[] = L"226 Transfer complete\r\n";
inline constexpr wchar_t kTransferFailed[] = L"426 File transfer failed\r\n";
inline constexpr wchar_t kTransferAborted[] = L"426 Connection closed; transfer aborted\r\n";
inline constexpr wchar_t kRestPastEnd[] = L"554 Restart offset is beyond the end of the file\r\n";
inline constexpr wchar_t kRestPastUploadLimit[] = L"552 Restart offset is beyond the maximum upload file size\r\n";
inline constexpr wchar_t kAppendPastUploadLimit[] = L"552 The file already exceeds the maximum upload file size\r\n";
inline constexpr wchar_t kInvalidPath[] = L"500 Invalid Path\r\n";
inline constexpr wchar_t kNoDownloadPermission[] = L"550 User does not have download permission\r\n";
inline constexpr wchar_t kNoUploadPermission[] = L"550 User does not have upload permission\r\n";
inline constexpr wchar_t kFileNotFound[] = L"550 File not found\r\n";
inline constexpr wchar_t kInvalidFilePath[] = L"550 Invalid file path\r\n";
inline constexpr wchar_t kPathIsDirectory[] = L"550 Path is a directory\r\n";
inline constexpr wchar_t kParentMissing[] = L"550 Parent directory does not exist\r\n";
inline constexpr wchar_t kReplaceNeedsDelete[] = L"550 User requires delete permission to replace the file\r\n";
inline constexpr wchar_t kAppendNeedsDelete[] = L"550 User requires delete permission to append to a file\r\n";
inline constexpr wchar_t kUploadExtensionRefused[] = L"550 Uploading a file with this extension is not allowed\r\n";
inline constexpr wchar_t kAppendExtensionRefused[] =
	L"550 Appending to a file with this file extension is not allowed\r\n";
inline constexpr wchar_t kUniqueFileFailed[] = L"400 Unable to create unique file\r\n";
inline constexpr wchar_t kStouPreliminaryPrefix[] = L"150 File: ";
inline constexpr wchar_t kRestInvalid[] = L"500 Invalid parameter passed to REST\r\n";
inline constexpr wchar_t kRestFormat[] = L"350 Restarting at byte offset %llu. Send STOR or RETR to initiate transfer\r\n";
inline constexpr wchar_t kAlloIgnored[] = L"202 ALLO command ignored\r\n";
inline constexpr wchar_t kAbortReceived[] = L"226 Abort command received\r\n";
inline constexpr wchar_t kModeStream[] = L"200 Mode is Stream\r\n";
inline constexpr wchar_t kModeZOk[] = L"200 MODE Z ok\r\n";
inline constexpr wchar_t kModeZRefused[] = L"501 MODE Z not currently being accepted\r\n";
inline constexpr wchar_t kModeUnsupportedPrefix[] = L"504 Mode ";
inline constexpr wchar_t kModeUnsupportedSuffix[] = L" unsupported\r\n";
inline constexpr wchar_t kTypeAscii[] = L"200 Type ASCII\r\n";
inline constexpr wchar_t kTypeLocalByte[] = L"200 Type ASCII Local Byte size 8\r\n";
inline constexpr wchar_t kTypeBinary[] = L"200 Type Binary\r\n";
inline constexpr wchar_t kTypeUnknownPrefix[] = L"500 Type ";
inline constexpr wchar_t kTypeUnknownSuffix[] = L" unknown\r\n";
inline constexpr wchar_t kStructureFile[] = L"200 File structure set\r\n";
inline constexpr wchar_t kStructureRecord[] = L"500 Record structure not implimented\r\n";
inline constexpr wchar_t kStructurePage[] = L"500 Page structure not implimented\r\n";
inline constexpr wchar_t kStructureUnknown[] = L"500 Structure unknown\r\n";
} // namespace transfer
// END transfer-commands replies

// BEGIN listing replies
inline constexpr wchar_t kListComplete[] = L"226 Transfer complete\r\n";
inline constexpr wchar_t kListFailed[] = L"550 List command failed\r\n";
inline constexpr wchar_t kMlstInvalidPath[] = L"550 Invalid path for MLST\r\n";
inline constexpr wchar_t kMlstNotFound[] = L"550 Unable to find requested file\r\n";
inline constexpr wchar_t kMlstFailed[] = L"550 MLST command failed\r\n";
inline constexpr wchar_t kMlstListingPrefix[] = L"250- Listing ";
inline constexpr wchar_t kMlstEnd[] = L"250 End\r\n";
inline constexpr wchar_t kMlsdNotDirectory[] = L"501 Path is not a directory\r\n";
// END listing replies

// BEGIN file-commands replies
// current directory
inline constexpr wchar_t kPwdPrefix[] = L"257 \"";
inline constexpr wchar_t kPwdSuffix[] = L"\" is the current directory\r\n";
inline constexpr wchar_t kCwdOk[] = L"250 Change directory ok\r\n";
inline constexpr wchar_t kPathDoesNotExist[] = L"550 Path does not exist\r\n";
inline constexpr wchar_t kNoSuchDirectory[] = L"550 No such directory\r\n";
inline constexpr wchar_t kPathNotDirectory[] = L"550 Path is not a directory\r\n";
inline constexpr wchar_t kAlreadyAtRoot[] = L"400 You are already at the root\r\n";
// create and remove
inline constexpr wchar_t kInvalidPath[] = L"500 Invalid Path\r\n";
inline constexpr wchar_t kNoPermission[] = L"500 User does not have permission\r\n";
inline constexpr wchar_t kMkdPrefix[] = L"257 \"";
inline constexpr wchar_t kMkdSuffix[] = L"\" directory created\r\n";
inline constexpr wchar_t kMkdFailedPrefix[] = L"521 \"";
inline constexpr wchar_t kMkdFailedSuffix[] = L"\" Access denied - The directory may already exist\r\n";
inline constexpr wchar_t kDeleteVirtualRoot[] =
	L"500 User does not have permission to delete a virtual root directory\r\n";
inline constexpr wchar_t kInvalidTarget[] = L"500 Invalid Target\r\n";
inline constexpr wchar_t kNoFileAtPath[] = L"550 No file exists at that path\r\n";
inline constexpr wchar_t kNoPermissionsAccess[] = L"500 Unable to access object permissions on target path\r\n";
inline constexpr wchar_t kFileDeleted[] = L"250 File successfully deleted\r\n";
inline constexpr wchar_t kAccessDenied550[] = L"550 Access denied\r\n";
inline constexpr wchar_t kNoDirectoryAtPath550[] = L"550 No directory exists at that path\r\n";
inline constexpr wchar_t kNoDirectoryAtPath500[] = L"500 No directory exists at that path\r\n";
inline constexpr wchar_t kDirectoryRemoved[] = L"250 Directory successfully removed\r\n";
inline constexpr wchar_t kAccessDenied500[] = L"500 Access denied\r\n";
inline constexpr wchar_t kNoPermissionDeleteDirectory[] =
	L"500 User does not have permission to delete this directory\r\n";
inline constexpr wchar_t kNoPermissionDeleteFile[] = L"500 User does not have permission to delete this file\r\n";
// rename
inline constexpr wchar_t kRenameVirtualRoot[] =
	L"500 User does not have permission to rename a virtual root directory\r\n";
inline constexpr wchar_t kRenameSourceMissing[] = L"550 File does not exist\r\n";
inline constexpr wchar_t kNoPermissionRenameFolder[] = L"550 User does not have permission to rename a folder\r\n";
inline constexpr wchar_t kNoPermissionRenameFile[] = L"550 User does not have permission to rename a file\r\n";
inline constexpr wchar_t kNoPropertiesAccess[] = L"500 Unable to access object properties on target path\r\n";
inline constexpr wchar_t kRenameFromAccepted[] = L"350 Rename from accepted. Waiting for RNTO\r\n";
inline constexpr wchar_t kRntoWithoutRnfr[] = L"400 RNTO requires a valid previous RNFR\r\n";
inline constexpr wchar_t kRenameToVirtualRoot[] =
	L"500 User does not have permission to rename to a virtual root directory\r\n";
inline constexpr wchar_t kReplaceDirectoryNeedsDelete[] =
	L"550 User requires delete permission to replace the directory\r\n";
inline constexpr wchar_t kNoPermissionDeleteAFile[] = L"550 User does not have permission to delete a file\r\n";
inline constexpr wchar_t kNoPermissionCreateDirectory[] =
	L"550 User does not have permission to create this directory\r\n";
inline constexpr wchar_t kReplaceNotAllowed[] = L"550 Renaming on replacement is not allowed\r\n";
inline constexpr wchar_t kRenameKindMismatch[] = L"553 Renaming to the requested filename is not possible\r\n";
inline constexpr wchar_t kRenameExtensionRefused[] =
	L"553 Renaming to the requested file extension is not allowed\r\n";
inline constexpr wchar_t kFileRenamed[] = L"250 File renamed\r\n";
// size and times
inline constexpr wchar_t kSizeInvalidPath[] = L"550 Size failed: Invalid path\r\n";
inline constexpr wchar_t kSizeFilesOnly[] = L"550 Size can only be used on files\r\n";
inline constexpr wchar_t kSizeNotFound[] = L"550 Size failed: Unable to find file\r\n";
inline constexpr wchar_t kSizeFormat[] = L"213 %llu\r\n";
inline constexpr wchar_t kMdtmFormat[] = L"213 %04u%02u%02u%02u%02u%02u\r\n";
inline constexpr wchar_t kMdtmSet[] = L"213 Date/Time set\r\n";
inline constexpr wchar_t kMdtmFailed550[] = L"550 MDTM failed: ";
inline constexpr wchar_t kMdtmFailed421[] = L"421 MDTM failed: ";
inline constexpr wchar_t kMdtmOnRoot[] = L"553 Getting or setting date/time on the root not allowed\r\n";
inline constexpr wchar_t kSetTimeOnRoot[] = L"553 Setting the date/time on the root not allowed\r\n";
inline constexpr wchar_t kMfmtDone[] = L"213 Modify=";
inline constexpr wchar_t kMfctDone[] = L"213 Create=";
inline constexpr wchar_t kMfmtFailed550[] = L"550 MFMT failed: ";
inline constexpr wchar_t kMfmtFailed421[] = L"421 MFMT failed: ";
inline constexpr wchar_t kMfctFailed550[] = L"550 MFCT failed: ";
inline constexpr wchar_t kMfctFailed421[] = L"421 MFCT failed: ";
// error texts of the time commands
inline constexpr wchar_t kTimeInvalidPath[] = L"Invalid path";
inline constexpr wchar_t kTimeFileNotFound[] = L"Unable to find the file";
inline constexpr wchar_t kTimeInvalidString[] = L"Invalid time string specified";
inline constexpr wchar_t kTimeUnreadable[] = L"Unable to retrieve date/time";
inline constexpr wchar_t kConvertCreateTime[] = L"Unable to convert provided create time: ";
inline constexpr wchar_t kConvertAccessTime[] = L"Unable to convert provided access time: ";
inline constexpr wchar_t kConvertModifyTime[] = L"Unable to convert provided modify time: ";
// END file-commands replies

// BEGIN site-commands replies
namespace site {
inline constexpr wchar_t kSyst[] = L"215 UNIX Type: L8\r\n";
inline constexpr wchar_t kNoop[] = L"200 NOOP command received\r\n";
// STAT
inline constexpr wchar_t kStatHead[] = L"211- Server status:\r\n";
inline constexpr wchar_t kStatUserPrefix[] = L" Logged in as user '";
inline constexpr wchar_t kStatUserSuffix[] = L"'\r\n";
inline constexpr wchar_t kStatEnd[] = L"211 End of status\r\n";
// FEAT, piece by piece in the order sent
inline constexpr wchar_t kFeatBase[] =
	L"211- Additional features supported include:\r\n MDTM\r\n MFCT\r\n MFMT\r\n SIZE\r\n REST STREAM\r\n";
inline constexpr wchar_t kFeatTls[] = L" AUTH TLS\r\n AUTH SSL\r\n PBSZ\r\n PROT\r\n";
inline constexpr wchar_t kFeatPorts[] = L" EPRT\r\n EPSV\r\n XCRC\r\n XSHA1\r\n";
inline constexpr wchar_t kFeatHashesAndSite[] = L" XSHA256\r\n XSHA512\r\n XMD5\r\n HASH SHA-256;SHA-512;SHA-1*;MD5\r\n"
												L" LANG EN*\r\n SITE PSWD\r\n SITE ZONE\r\n SITE UTIME\r\n";
inline constexpr wchar_t kFeatModeZ[] = L" MODE Z ZLIB(LEVEL)\r\n";
// followed by the facts the lines can carry, the selected ones marked '*'
inline constexpr wchar_t kFeatMlstPrefix[] = L" MLST ";
inline constexpr wchar_t kFeatEnd[] = L" CLNT\r\n CSID\r\n RMDA\r\n UTF8\r\n211 End\r\n";
// HELP
inline constexpr wchar_t kHelpListHead[] = L"214- The server supports the following commands:\r\n";
inline constexpr wchar_t kHelpEnd[] = L"214 End\r\n";
inline constexpr wchar_t kHelpSize[] = L"214 SIZE <sp> pathname\r\n";
inline constexpr wchar_t kHelpUtime[] = L"214- UTIME <sp> YYYYMMDDhhmm[ss] <sp> path\r\n"
										L" UTIME path <sp> YYYYMMDDhhmm[ss] <sp> YYYYMMDDhhmm[ss] <sp> YYYYMMDDhhmm[ss] <sp> UTC\r\n"
										L"214 End\r\n";
inline constexpr wchar_t kHelpMdtm[] = L"214- MDTM <sp> YYYYMMDDhhmm[ss] <sp> path\r\n MDTM path\r\n214 End\r\n";
inline constexpr wchar_t kHelpNone[] = L"214 No help available for that command\r\n";
inline constexpr wchar_t kHelpUnknownPrefix[] = L"502 Unknown command ";
// SITE
inline constexpr wchar_t kSiteUnsupported[] = L"504 Command not supported for SITE\r\n";
inline constexpr wchar_t kPasswordChanged[] = L"200 Password changed\r\n";
inline constexpr wchar_t kPasswordNotChangedPrefix[] = L"421 Password not changed: ";
inline constexpr wchar_t kPermissionsChanged[] = L"200 Permissions changed\r\n";
inline constexpr wchar_t kPermissionsNotChanged[] = L"421 Permissions not changed\r\n";
inline constexpr wchar_t kZoneUnavailable[] = L"400 Unable to retrieve timezone\r\n";
inline constexpr wchar_t kZonePrefix[] = L"210 UTC";
inline constexpr wchar_t kUtimeDone[] = L"200 SITE UTIME command successful\r\n";
inline constexpr wchar_t kUtimeNotFoundPrefix[] = L"550 SITE UTIME failed: ";
inline constexpr wchar_t kUtimeFailedPrefix[] = L"421 SITE UTIME failed: ";
inline constexpr wchar_t kUtimeOnRoot[] = L"553 Setting the date/time on the root not allowed\r\n";
inline constexpr wchar_t kUtimeBadFormat[] = L"Invalid UTIME format";
inline constexpr wchar_t kUtimeInvalidPath[] = L"Invalid path";
inline constexpr wchar_t kLineEnd[] = L"\r\n";
} // namespace site
// END site-commands replies

// BEGIN hash-commands replies
inline constexpr wchar_t kHashInvalidPath[] = L"550 Requested action not taken. (Invalid path)\r\n";
inline constexpr wchar_t kHashOnDirectory[] = L"553 Hashes on directories are not allowed\r\n";
inline constexpr wchar_t kHashFileNotFound[] = L"550 File not found\r\n";
inline constexpr wchar_t kDigestFailed[] =
	L"550 Requested action not taken. (File not found, no read permission, SP or EP not correct)\r\n";
inline constexpr wchar_t kDigestFileNotFound[] = L"550 Requested action not taken. (File not found)\r\n";
inline constexpr wchar_t kMd5NotAllowed[] = L"550 Requested action not allowed\r\n";
inline constexpr wchar_t kXcrcRefusedPrefix[] = L"550 Requested action not taken. (";
inline constexpr wchar_t kXcrcRefusedSuffix[] = L")\r\n";
inline constexpr wchar_t kXcrcUnparsable[] = L"Unable to parse XCRC input";
inline constexpr wchar_t kXcrcOffsetOutOfRange[] = L"Offset is out of range";
inline constexpr wchar_t kXcrcFormat[] = L"250 %08X\r\n";
inline constexpr wchar_t kLogMd5NotPermitted[] = L"MD5 is not permitted in FIPS mode";
inline constexpr wchar_t kLogXcrcFailed[] = L"XCRC command failed: ";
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
