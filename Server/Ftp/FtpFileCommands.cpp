// The FTP commands that work on the user's virtual file system without a
// data connection: the current directory (PWD, CWD, CDUP), creating and
// removing (MKD, RMD, RMDA, DELE), renaming (RNFR, RNTO) and sizes and times
// (SIZE, MDTM, MFMT, MFCT).
//
// Every path argument goes through the session's path translator, which
// gives the path beneath the root that holds it and the permission mask of
// that root; all file-system work happens beneath the root, so a path that
// leads out of it through a symbolic link is refused like a path the
// translator refuses. Every change a
// command attempts is reported to the server through the account policy,
// refusals included, so that events and statistics see both.

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/QuillmarAccountPolicy.h"
#include "ServerAPI/FileCheck.h"
#include "ServerAPI/FilePermissions.h"
#include "platform/LastError.h"
#include "platform/SystemTime.h"
#include "shared/Common/TimeValue.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileTypes.h"

#include <sys/stat.h>

#include <cwchar>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// Operations reported to the server's file-operation hooks.
constexpr std::uint32_t kOperationDelete = 1;
constexpr std::uint32_t kOperationMove = 2;
constexpr std::uint32_t kOperationCreateDirectory = 3;

// Formatted replies never exceed this many characters.
constexpr std::size_t kFileReplyBuffer = 128;

// ---- hooks

void reportFileOperation(CFtpUser& session, std::uint32_t operation, bool isDirectory, const std::wstring& realPath,
	const std::wstring& virtualPath, bool success)
{
	CQuillmarAccountPolicy* services = session.getServices();
	if (services == nullptr)
		return;
	services->raiseFileOperationEvent(session.getMeta(), operation, isDirectory, realPath, virtualPath, success);
}

void reportMove(CFtpUser& session, const std::wstring& sourceRealPath, const std::wstring& sourceVirtualPath,
	const std::wstring& newRealPath, const std::wstring& argument, bool success)
{
	CQuillmarAccountPolicy* services = session.getServices();
	if (services == nullptr)
		return;
	services->raiseCopyMoveEvent(session.getMeta(), kOperationMove, false, sourceRealPath, sourceVirtualPath,
		newRealPath, argument, success);
}

// ---- small helpers

CTranslatedPath translate(CFtpUser& session, const std::wstring& path)
{
	return session.getPathTranslator().translatePath(path);
}

// The path lies inside a virtual directory (it has a real path).
bool isInsideDirectory(const CTranslatedPath& path)
{
	return path.status == CTranslatedPath::kMatched;
}

// The path is inside a virtual directory or is the virtual root.
bool isTranslatable(const CTranslatedPath& path)
{
	return path.status != CTranslatedPath::kInvalid;
}

bool isAnyRoot(const CTranslatedPath& path)
{
	return path.isVirtualRoot || path.isDirectoryRoot;
}

std::int32_t maskOf(const CTranslatedPath& path)
{
	return path.directory.permissions;
}

bool fail(CCommandResult& result, const wchar_t* reply)
{
	result.reply = reply;
	return false;
}

bool succeed(CCommandResult& result, std::wstring reply)
{
	result.reply = std::move(reply);
	return true;
}

// A removal that failed because nothing is at the path any more. The
// permission check saw the object a moment earlier, so "not found" from the
// system means it went away or one of its folders did; a path that still
// exists failed for another reason (a file given to a folder removal, for
// one).
bool failedAsNotFound(int error, const CRootedPath& path)
{
	if (error == ENOENT)
		return true;
	struct statx status {};
	return error == ENOTDIR && path.status(status, CRootedPath::LastLink::itself) != 0;
}

// Splits at the first space: the text before it and the text after it.
// Without a space the first part is empty and the whole text is the second.
std::pair<std::wstring, std::wstring> splitTimeAndPath(const std::wstring& arguments)
{
	const std::size_t space = arguments.find(L' ');
	if (space == std::wstring::npos)
		return {std::wstring(), arguments};
	return {arguments.substr(0, space), arguments.substr(space + 1)};
}

// Times of this session are UTC unless the settings or SITE ZONE say local.
bool sessionTimesAreUtc(const CFtpUser& session)
{
	return session.hasFlag(FtpFlag::mdtmUsesUtc) && !session.hasFlag(FtpFlag::siteZoneSet);
}

// Reads an FTP time value as UTC fields; a local value is converted to UTC.
bool parseTimeAsUtc(const std::wstring& text, bool timesAreUtc, SYSTEMTIME& utc)
{
	SYSTEMTIME fields;
	if (!parseTimeValue(text, true, fields))
		return false;
	if (timesAreUtc) {
		utc = fields;
		return true;
	}
	return platform::tzSpecificLocalTimeToSystemTime(fields, utc);
}

// ---- CWD and CDUP share their last steps

enum class CwdFlavour
{
	changeDirectory, // CWD: an unreadable path is an ERROR and "No such directory"
	parent,          // CDUP: an unreadable path is a DEBUG and "Path does not exist"
};

bool changeDirectory(CFtpUser& session, const std::wstring& path, CwdFlavour flavour, CCommandResult& result)
{
	const CTranslatedPath target = translate(session, path);
	if (target.status == CTranslatedPath::kInvalid)
		return fail(result, ftpreply::kPathDoesNotExist);
	if (target.isVirtualRoot) {
		session.pathTranslator().currentDirectory = L"/";
		return succeed(result, ftpreply::kCwdOk);
	}
	FileAttributeData attributes;
	const int status = target.rooted.attributes(attributes);
	if (CRootedPath::leadsOut(status))
		return fail(result, ftpreply::kPathDoesNotExist);
	if (status != 0) {
		const std::wstring error = CRootedPath::errorText(status);
		if (flavour == CwdFlavour::changeDirectory) {
			XLOG_ERROR(ftpLogger(), L"Unable to read attributes on path '" << target.realPath << L"' : " << error);
			return fail(result, ftpreply::kNoSuchDirectory);
		}
		XLOG_DEBUG(ftpLogger(), L"Unable to read attributes on path '" << target.realPath << L"' : " << error);
		return fail(result, ftpreply::kPathDoesNotExist);
	}
	if ((attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
		return fail(result, ftpreply::kPathNotDirectory);
	session.pathTranslator().currentDirectory = target.virtualPath;
	return succeed(result, ftpreply::kCwdOk);
}

// ---- RMD, RMDA and DELE share their first steps

// Translates a path for a removal. Sets the refusal reply and returns
// nothing when the path does not translate or names a root.
std::optional<CTranslatedPath> translateForRemoval(CFtpUser& session, const std::wstring& arguments,
	CCommandResult& result)
{
	CTranslatedPath target = translate(session, arguments);
	if (!isTranslatable(target)) {
		result.reply = ftpreply::kInvalidPath;
		return std::nullopt;
	}
	if (isAnyRoot(target)) {
		result.reply = ftpreply::kDeleteVirtualRoot;
		return std::nullopt;
	}
	return target;
}

// The path that goes to the hooks: empty when the argument did not translate.
std::wstring hookRealPath(const CTranslatedPath& path)
{
	return isInsideDirectory(path) ? path.realPath : std::wstring();
}

const wchar_t* deleteRefusal(const CFileCheckResult& check)
{
	if (check.isDirectory)
		return ftpreply::kInvalidTarget;
	switch (check.code) {
	case FileCheckCode::leadsOut: return ftpreply::kInvalidPath;
	case FileCheckCode::notFound: return ftpreply::kNoFileAtPath;
	case FileCheckCode::deleteFilesDenied: return ftpreply::kNoPermission;
	case FileCheckCode::statusError:
		XLOG_ERROR(ftpLogger(), L"Unable to access object permissions for '" << check.path << L"' delete failed.");
		return ftpreply::kNoPermissionsAccess;
	default: return ftpreply::kInvalidTarget;
	}
}

const wchar_t* removeDirectoryRefusal(const CFileCheckResult& check)
{
	switch (check.code) {
	case FileCheckCode::leadsOut: return ftpreply::kInvalidPath;
	case FileCheckCode::notFound: return ftpreply::kNoDirectoryAtPath550;
	case FileCheckCode::statusError:
		XLOG_ERROR(ftpLogger(),
			L"Unable to access object permissions for '" << check.path << L"' remove directory failed.");
		return ftpreply::kNoPermissionsAccess;
	case FileCheckCode::deleteDirDenied:
	case FileCheckCode::directoryHasFiles:
		return check.isDirectory ? ftpreply::kNoPermission : ftpreply::kInvalidTarget;
	default: return ftpreply::kInvalidTarget;
	}
}

const wchar_t* removeTreeRefusal(const CFileCheckResult& check)
{
	switch (check.code) {
	case FileCheckCode::leadsOut: return ftpreply::kInvalidPath;
	case FileCheckCode::notFound: return ftpreply::kNoDirectoryAtPath550;
	case FileCheckCode::deleteDirDenied:
	case FileCheckCode::directoryHasFiles: return ftpreply::kNoPermissionDeleteDirectory;
	case FileCheckCode::deleteFilesDenied: return ftpreply::kNoPermissionDeleteFile;
	case FileCheckCode::statusError:
		XLOG_ERROR(ftpLogger(), L"Unable to access object permissions for '" << check.path << L"' delete failed.");
		return ftpreply::kNoPermissionsAccess;
	default: return ftpreply::kInvalidTarget;
	}
}

bool deletePath(const CTranslatedPath& target, CCommandResult& result)
{
	const CFileCheckResult check = checkDelete(target.rooted, maskOf(target));
	if (!check.allowed)
		return fail(result, deleteRefusal(check));
	if (const int error = target.rooted.removeFile()) {
		XLOG_ERROR(ftpLogger(),
			L"Unable to delete file '" << target.realPath << L"' : " << CRootedPath::errorText(error));
		return fail(result,
			failedAsNotFound(error, target.rooted) ? ftpreply::kNoFileAtPath : ftpreply::kAccessDenied550);
	}
	XLOG_INFO(ftpLogger(), L"File '" << target.realPath << L"' deleted");
	return succeed(result, ftpreply::kFileDeleted);
}

bool removeEmptyDirectory(const CTranslatedPath& target, CCommandResult& result)
{
	const CFileCheckResult check = checkDelete(target.rooted, maskOf(target));
	if (!check.allowed)
		return fail(result, removeDirectoryRefusal(check));
	if (const int error = target.rooted.removeDirectory()) {
		XLOG_ERROR(ftpLogger(),
			L"Unable to delete directory '" << target.realPath << L"' : " << CRootedPath::errorText(error));
		return fail(result, failedAsNotFound(error, target.rooted) ? ftpreply::kNoDirectoryAtPath500
																   : ftpreply::kAccessDenied500);
	}
	XLOG_INFO(ftpLogger(), L"Directory '" << target.realPath << L"' deleted");
	return succeed(result, ftpreply::kDirectoryRemoved);
}

// The tree removal never follows a symbolic link: a link inside the tree is
// removed as a link and what it points to stays.
bool removeDirectoryTree(const CTranslatedPath& target, CCommandResult& result)
{
	const CFileCheckResult check = checkDelete(target.rooted, maskOf(target));
	if (!check.allowed)
		return fail(result, removeTreeRefusal(check));
	// A link goes as the link, whatever it points to; any other path that
	// is not a folder is no tree.
	struct statx own {};
	const bool isLink = target.rooted.status(own, CRootedPath::LastLink::itself) == 0 && S_ISLNK(own.stx_mode);
	const int error = check.isDirectory || isLink ? target.rooted.removeTree() : ENOTDIR;
	if (error != 0) {
		XLOG_ERROR(ftpLogger(),
			L"Unable to delete directory '" << target.realPath << L"' : " << CRootedPath::errorText(error));
		return fail(result, ftpreply::kAccessDenied500);
	}
	XLOG_INFO(ftpLogger(), L"Directory '" << target.realPath << L"' deleted");
	return succeed(result, ftpreply::kDirectoryRemoved);
}

// ---- RNFR and RNTO

const wchar_t* renameSourceRefusal(const CFileCheckResult& check)
{
	switch (check.code) {
	case FileCheckCode::leadsOut: return ftpreply::kInvalidPath;
	case FileCheckCode::notFound:
		XLOG_ERROR(ftpLogger(), L"File '" << check.path << L"' does not exist");
		return ftpreply::kRenameSourceMissing;
	case FileCheckCode::renameDirDenied: return ftpreply::kNoPermissionRenameFolder;
	case FileCheckCode::renameFilesDenied: return ftpreply::kNoPermissionRenameFile;
	case FileCheckCode::statusError:
		XLOG_WARN(ftpLogger(), L"Unable to access object properties on target path '" << check.path << L"'");
		return ftpreply::kNoPropertiesAccess;
	default: return ftpreply::kInvalidTarget;
	}
}

const wchar_t* renameTargetRefusal(const CFileCheckResult& check)
{
	switch (check.code) {
	case FileCheckCode::leadsOut: return ftpreply::kInvalidPath;
	case FileCheckCode::deleteDirDenied: return ftpreply::kReplaceDirectoryNeedsDelete;
	case FileCheckCode::deleteFilesDenied: return ftpreply::kNoPermissionDeleteAFile;
	case FileCheckCode::renameDirDenied: return ftpreply::kNoPermissionRenameFolder;
	case FileCheckCode::createDirDenied: return ftpreply::kNoPermissionCreateDirectory;
	case FileCheckCode::renameFilesDenied: return ftpreply::kNoPermissionRenameFile;
	case FileCheckCode::targetExists: return ftpreply::kReplaceNotAllowed;
	case FileCheckCode::kindMismatch: return ftpreply::kRenameKindMismatch;
	case FileCheckCode::statusError:
		XLOG_WARN(ftpLogger(), L"Unable to access object properties on target path '" << check.path << L"'");
		return ftpreply::kNoPropertiesAccess;
	default: return ftpreply::kInvalidTarget;
	}
}

// Steps 2 to 5 of RNTO: the checks and the move. newRealPath is set when
// the move succeeded. A source that is a link moves as the link.
bool renameTo(CFtpUser& session, const CRootedPath& source, const std::wstring& arguments,
	std::wstring& newRealPath, CCommandResult& result)
{
	struct statx sourceStatus {};
	const bool sourceIsDirectory =
		source.status(sourceStatus, CRootedPath::LastLink::itself) == 0 && S_ISDIR(sourceStatus.stx_mode);
	const bool replaceAllowed = session.hasFlag(FtpFlag::allowReplaceOnRename);
	const std::wstring sourceRealPath = source.realPath();

	const CTranslatedPath target = translate(session, arguments);
	if (!isTranslatable(target))
		return fail(result, ftpreply::kInvalidPath);
	if (isAnyRoot(target))
		return fail(result, ftpreply::kRenameToVirtualRoot);

	const CFileCheckResult check =
		checkRenameTarget(target.rooted, maskOf(target), sourceIsDirectory, replaceAllowed);
	if (!check.allowed)
		return fail(result, renameTargetRefusal(check));

	CQuillmarAccountPolicy* services = session.getServices();
	if (services != nullptr && !services->isFileExtensionAllowed(target.realPath))
		return fail(result, ftpreply::kRenameExtensionRefused);

	CRootedPath::RenameOptions options;
	options.replaceExisting = replaceAllowed;
	options.copyAcrossDevices = true;
	options.writeThrough = true;
	if (const int error = source.renameTo(target.rooted, options)) {
		XLOG_ERROR(ftpLogger(), L"Unable to rename file '" << sourceRealPath << L"' to '" << target.realPath
															<< L"' : " << CRootedPath::errorText(error));
		return fail(result, ftpreply::kAccessDenied550);
	}
	newRealPath = target.realPath;
	XLOG_INFO(ftpLogger(), L"File '" << sourceRealPath << L"' renamed to '" << target.realPath << L"'");
	return succeed(result, ftpreply::kFileRenamed);
}

// ---- the time commands

// The outcome of MDTM, MFMT and MFCT before it becomes a reply.
struct TimeCommandOutcome
{
	int code = CClientCommand::kFileTimesSet;
	std::wstring error;
	std::wstring reply; // the reply of a success
};

TimeCommandOutcome failedTime(int code, std::wstring error)
{
	TimeCommandOutcome outcome;
	outcome.code = code;
	outcome.error = std::move(error);
	return outcome;
}

// MDTM sets a time when the argument is a time value, a space and a path,
// and the whole argument does not itself name something that exists.
bool isMdtmSetForm(CFtpUser& session, const std::wstring& arguments, bool timesAreUtc)
{
	const std::size_t space = arguments.find(L' ');
	if (space == std::wstring::npos)
		return false;
	const CTranslatedPath whole = translate(session, arguments);
	struct statx status {};
	if (isInsideDirectory(whole) && whole.rooted.status(status, CRootedPath::LastLink::itself) == 0)
		return false;
	SYSTEMTIME unused;
	return parseTimeAsUtc(arguments.substr(0, space), timesAreUtc, unused);
}

// Finds the entry by its name alone (a wildcard in the last component
// selects the first match).
TimeCommandOutcome queryModifyTime(const CTranslatedPath& target, bool timesAreUtc)
{
	FileFindData attributes;
	const int status = target.rooted.findEntry(attributes);
	if (CRootedPath::leadsOut(status))
		return failedTime(CClientCommand::kFileTimesNotFound, ftpreply::kTimeInvalidPath);
	if (status != 0)
		return failedTime(CClientCommand::kFileTimesNotFound, ftpreply::kTimeFileNotFound);
	SYSTEMTIME utc;
	if (!platform::fileTimeToSystemTime(attributes.lastWriteTime, utc))
		return failedTime(CClientCommand::kFileTimesFailed, ftpreply::kTimeUnreadable);
	SYSTEMTIME shown = utc;
	if (!timesAreUtc && !platform::systemTimeToTzSpecificLocalTime(utc, shown))
		shown = utc;
	wchar_t buffer[kFileReplyBuffer];
	std::swprintf(buffer, kFileReplyBuffer, ftpreply::kMdtmFormat, unsigned{shown.wYear}, unsigned{shown.wMonth},
		unsigned{shown.wDay}, unsigned{shown.wHour}, unsigned{shown.wMinute}, unsigned{shown.wSecond});
	TimeCommandOutcome outcome;
	outcome.reply = buffer;
	return outcome;
}

TimeCommandOutcome runMdtm(CFtpUser& session, const std::wstring& arguments)
{
	const bool timesAreUtc = sessionTimesAreUtc(session);
	const bool setting = isMdtmSetForm(session, arguments, timesAreUtc);
	std::wstring time;
	std::wstring path = arguments;
	if (setting)
		std::tie(time, path) = splitTimeAndPath(arguments);

	const CTranslatedPath target = translate(session, path);
	if (target.status == CTranslatedPath::kInvalid)
		return failedTime(CClientCommand::kFileTimesNotFound, ftpreply::kTimeInvalidPath);
	if (target.isVirtualRoot)
		return failedTime(CClientCommand::kFileTimesOnRoot, std::wstring());
	if (!setting)
		return queryModifyTime(target, timesAreUtc);

	const std::wstring* modify = session.hasFlag(FtpFlag::mdtmSetModifyTime) ? &time : nullptr;
	const std::wstring* access = session.hasFlag(FtpFlag::mdtmSetAccessTime) ? &time : nullptr;
	TimeCommandOutcome outcome;
	outcome.code = CClientCommand::setFileTimes(target.rooted, &time, modify, access, timesAreUtc, outcome.error);
	outcome.reply = ftpreply::kMdtmSet;
	return outcome;
}

enum class TimeKind
{
	modify, // MFMT
	create, // MFCT
};

TimeCommandOutcome runSetTime(CFtpUser& session, const std::wstring& arguments, TimeKind kind)
{
	const auto [time, path] = splitTimeAndPath(arguments);
	const CTranslatedPath target = translate(session, path);
	if (target.status == CTranslatedPath::kInvalid)
		return failedTime(CClientCommand::kFileTimesNotFound, ftpreply::kTimeInvalidPath);
	const bool onRoot = kind == TimeKind::modify ? target.realPath.empty() : target.isVirtualRoot;
	if (onRoot)
		return failedTime(CClientCommand::kFileTimesOnRoot, std::wstring());

	TimeCommandOutcome outcome;
	const std::wstring* creation = kind == TimeKind::create ? &time : nullptr;
	const std::wstring* modify = kind == TimeKind::modify ? &time : nullptr;
	outcome.code = CClientCommand::setFileTimes(target.rooted, creation, modify, nullptr, true, outcome.error);
	outcome.reply = (kind == TimeKind::modify ? ftpreply::kMfmtDone : ftpreply::kMfctDone) + time + L"; " + path
		+ L"\r\n";
	return outcome;
}

// The reply texts of one time command's failures.
struct TimeReplies
{
	const wchar_t* notFound; // result 1
	const wchar_t* onRoot;   // result 3
	const wchar_t* failed;   // results 2 and 4
};

bool finishTimeCommand(const TimeCommandOutcome& outcome, const TimeReplies& replies, CCommandResult& result)
{
	switch (outcome.code) {
	case CClientCommand::kFileTimesSet: return succeed(result, outcome.reply);
	case CClientCommand::kFileTimesNotFound: result.reply = replies.notFound + outcome.error + L"\r\n"; break;
	case CClientCommand::kFileTimesOnRoot: result.reply = replies.onRoot; break;
	default: result.reply = replies.failed + outcome.error + L"\r\n"; break;
	}
	return false;
}

} // namespace

// ---- current directory

bool CClientCommand::commandPWD(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& /*arguments*/,
	CCommandResult& result)
{
	return succeed(result,
		ftpreply::kPwdPrefix + session.getPathTranslator().currentDirectory + ftpreply::kPwdSuffix);
}

bool CClientCommand::commandCWD(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	return changeDirectory(session, arguments, CwdFlavour::changeDirectory, result);
}

bool CClientCommand::commandCDUP(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& /*arguments*/,
	CCommandResult& result)
{
	const std::wstring current = session.getPathTranslator().currentDirectory;
	if (current == L"/")
		return fail(result, ftpreply::kAlreadyAtRoot);
	const std::size_t slash = current.rfind(L'/');
	const std::wstring parent = (slash == 0 || slash == std::wstring::npos) ? L"/" : current.substr(0, slash);
	return changeDirectory(session, parent, CwdFlavour::parent, result);
}

// ---- create and remove

bool CClientCommand::commandMKD(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	const CTranslatedPath target = translate(session, arguments);
	bool created = false;
	if (!isInsideDirectory(target)) {
		result.reply = ftpreply::kInvalidPath;
	} else if ((maskOf(target) & FilePermission::CreateDir) == 0) {
		result.reply = ftpreply::kNoPermission;
	} else {
		const int error = target.rooted.makeDirectory();
		created = error == 0;
		if (created) {
			result.reply = ftpreply::kMkdPrefix + target.virtualPath + ftpreply::kMkdSuffix;
			XLOG_INFO(ftpLogger(), L"Directory '" << target.realPath << L"' created");
		} else if (CRootedPath::leadsOut(error)) {
			result.reply = ftpreply::kInvalidPath;
		} else {
			result.reply = ftpreply::kMkdFailedPrefix + target.virtualPath + ftpreply::kMkdFailedSuffix;
			XLOG_WARN(ftpLogger(),
				L"Unable to create directory '" << target.realPath << L"' : " << CRootedPath::errorText(error));
		}
	}
	reportFileOperation(session, kOperationCreateDirectory, true, hookRealPath(target), target.virtualPath, created);
	return created;
}

bool CClientCommand::commandDELE(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	const std::optional<CTranslatedPath> target = translateForRemoval(session, arguments, result);
	const bool deleted = target.has_value() && deletePath(*target, result);
	const CTranslatedPath reported = target.value_or(translate(session, arguments));
	reportFileOperation(session, kOperationDelete, false, hookRealPath(reported), reported.virtualPath, deleted);
	return deleted;
}

bool CClientCommand::commandRMD(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	const std::optional<CTranslatedPath> target = translateForRemoval(session, arguments, result);
	const bool removed = target.has_value() && removeEmptyDirectory(*target, result);
	const CTranslatedPath reported = target.value_or(translate(session, arguments));
	reportFileOperation(session, kOperationDelete, true, hookRealPath(reported), reported.virtualPath, removed);
	return removed;
}

bool CClientCommand::commandRMDA(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	const std::optional<CTranslatedPath> target = translateForRemoval(session, arguments, result);
	const bool removed = target.has_value() && removeDirectoryTree(*target, result);
	const CTranslatedPath reported = target.value_or(translate(session, arguments));
	reportFileOperation(session, kOperationDelete, true, hookRealPath(reported), reported.virtualPath, removed);
	return removed;
}

// ---- rename

bool CClientCommand::commandRNFR(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	const CTranslatedPath source = translate(session, arguments);
	if (!isTranslatable(source))
		return fail(result, ftpreply::kInvalidPath);
	if (isAnyRoot(source))
		return fail(result, ftpreply::kRenameVirtualRoot);
	const CFileCheckResult check = checkRenameSource(source.rooted, maskOf(source));
	if (!check.allowed)
		return fail(result, renameSourceRefusal(check));
	session.setRenameFrom(source.rooted, source.virtualPath);
	return succeed(result, ftpreply::kRenameFromAccepted);
}

bool CClientCommand::commandRNTO(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	const CRootedPath source = session.getRenameFrom();
	const std::wstring sourceRealPath = session.getRenameFromRealPath();
	const std::wstring sourceVirtualPath = session.getRenameFromVirtualPath();
	session.clearRenameFrom();

	std::wstring newRealPath;
	bool renamed = false;
	if (sourceRealPath.empty())
		result.reply = ftpreply::kRntoWithoutRnfr;
	else
		renamed = renameTo(session, source, arguments, newRealPath, result);
	reportMove(session, sourceRealPath, sourceVirtualPath, newRealPath, arguments, renamed);
	return renamed;
}

// ---- size and times

bool CClientCommand::commandSIZE(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	const CTranslatedPath target = translate(session, arguments);
	if (!isTranslatable(target))
		return fail(result, ftpreply::kSizeInvalidPath);
	if (isAnyRoot(target))
		return fail(result, ftpreply::kSizeFilesOnly);
	// The entry is looked up by its name alone (a wildcard in the last
	// component selects the first match).
	FileFindData attributes;
	const int status = target.rooted.findEntry(attributes);
	if (CRootedPath::leadsOut(status))
		return fail(result, ftpreply::kSizeInvalidPath);
	if (status != 0)
		return fail(result, ftpreply::kSizeNotFound);
	if ((attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
		return fail(result, ftpreply::kSizeFilesOnly);
	wchar_t buffer[kFileReplyBuffer];
	std::swprintf(buffer, kFileReplyBuffer, ftpreply::kSizeFormat, static_cast<unsigned long long>(attributes.size));
	return succeed(result, buffer);
}

bool CClientCommand::commandMDTM(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	return finishTimeCommand(runMdtm(session, arguments),
		{ftpreply::kMdtmFailed550, ftpreply::kMdtmOnRoot, ftpreply::kMdtmFailed421}, result);
}

bool CClientCommand::commandMFMT(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	return finishTimeCommand(runSetTime(session, arguments, TimeKind::modify),
		{ftpreply::kMfmtFailed550, ftpreply::kSetTimeOnRoot, ftpreply::kMfmtFailed421}, result);
}

bool CClientCommand::commandMFCT(CFtpUser& session, const std::wstring& /*verb*/, const std::wstring& arguments,
	CCommandResult& result)
{
	return finishTimeCommand(runSetTime(session, arguments, TimeKind::create),
		{ftpreply::kMfctFailed550, ftpreply::kSetTimeOnRoot, ftpreply::kMfctFailed421}, result);
}

// ---- setting times

int CClientCommand::setFileTimes(const CRootedPath& path, const std::wstring* creationTime,
	const std::wstring* modifyTime, const std::wstring* accessTime, bool timesAreUtc, std::wstring& errorText)
{
	FileFindData found;
	const int status = path.findEntry(found);
	if (status != 0) {
		errorText = CRootedPath::leadsOut(status) ? ftpreply::kTimeInvalidPath : ftpreply::kTimeFileNotFound;
		return kFileTimesNotFound;
	}

	// Each given time that parses, as UTC fields.
	struct GivenTime
	{
		const std::wstring* text;
		const wchar_t* convertError;
		std::optional<SYSTEMTIME> parsed;
		FileTime fileTime = 0;
	};
	GivenTime creation{creationTime, ftpreply::kConvertCreateTime, std::nullopt};
	GivenTime access{accessTime, ftpreply::kConvertAccessTime, std::nullopt};
	GivenTime modify{modifyTime, ftpreply::kConvertModifyTime, std::nullopt};
	GivenTime* const inOrder[] = {&creation, &access, &modify};

	bool anyParsed = false;
	for (GivenTime* given : inOrder) {
		SYSTEMTIME fields;
		if (given->text != nullptr && parseTimeAsUtc(*given->text, timesAreUtc, fields)) {
			given->parsed = fields;
			anyParsed = true;
		}
	}
	if (!anyParsed) {
		errorText = ftpreply::kTimeInvalidString;
		return kFileTimesInvalidTime;
	}
	for (GivenTime* given : inOrder) {
		if (given->parsed && !platform::systemTimeToFileTime(*given->parsed, given->fileTime)) {
			errorText = given->convertError + getLastErrorText();
			return kFileTimesFailed;
		}
	}
	// The creation time of a file cannot be set on this platform: a request
	// that asks for nothing else would change nothing, so it fails rather
	// than answer success.
	if (!access.parsed && !modify.parsed) {
		errorText = getErrorText(ERROR_NOT_SUPPORTED);
		return kFileTimesFailed;
	}

	if (const int error = path.setTimes(access.parsed ? &access.fileTime : nullptr,
			modify.parsed ? &modify.fileTime : nullptr)) {
		errorText = CRootedPath::errorText(error);
		return kFileTimesFailed;
	}
	return kFileTimesSet;
}
