// The FTP commands that move file contents: RETR, STOR, STOU and APPE. The
// session calls them for verbs the command table does not hold. Each checks
// the path and the user's permissions, opens the data connection, runs one
// file operation of the data connection and gives the final reply itself;
// the data connection never outlives the command.

#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/QuillmarAccountPolicy.h"
#include "ServerAPI/FilePermissions.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileTypes.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <optional>
#include <string>

namespace {

namespace reply = ftpreply::transfer;

// The first characters of the names STOU generates.
constexpr wchar_t kUniqueFilePrefix[] = L"ftp_unq";
// The extension of those names, for the extension rule before one is made.
constexpr wchar_t kUniqueFileProbeName[] = L"ftp_unq.tmp";

bool hasPermission(const CTranslatedPath& path, std::int32_t bit)
{
	return (path.directory.permissions & bit) != 0;
}

void replyWith(CFtpUser& session, const wchar_t* text)
{
	session.sendReply(std::wstring(text), true);
}

bool isExtensionAllowed(const CFtpUser& session, const std::wstring& path)
{
	const CQuillmarAccountPolicy* policy = session.getServices();
	return policy == nullptr || policy->isFileExtensionAllowed(path);
}

// The status of a path beneath its root, links followed; 0 or the errno.
int statusOf(const CRootedPath& path)
{
	struct statx status {};
	return path.status(status);
}

// The text after the last '/' of a virtual path.
std::wstring lastComponent(const std::wstring& virtualPath)
{
	const std::size_t slash = virtualPath.rfind(L'/');
	return slash == std::wstring::npos ? virtualPath : virtualPath.substr(slash + 1);
}

// The virtual folder a name generated in it would take, for the extension
// rule: the folder's path, '/' and the name.
std::wstring virtualChild(const std::wstring& folder, const std::wstring& name)
{
	return (folder.ends_with(L'/') ? folder : folder + L'/') + name;
}

// The common end of every transfer: open the data connection (which sends
// the preliminary reply, or the failure reply), run the file operation,
// answer 226 or 426 and shut the sending side down; the data connection is
// closed in every case.
// While the file operation runs, the control connection is watched for
// ABOR, which ends the transfer at once.
template <typename Operation>
bool transferOverDataConnection(CFtpUser& session, const wchar_t* preliminaryReply, Operation&& operation)
{
	bool done = false;
	if (session.PrepareDataConnection(preliminaryReply) == 1) {
		CFtpAbortWatch::Scope watching(session.abortWatch());
		done = operation(session.dataConnection());
		if (session.abortWatch().aborted()) {
			session.answerAbortedTransfer(done, reply::kTransferComplete);
		} else {
			replyWith(session, done ? reply::kTransferComplete : reply::kTransferFailed);
			session.dataConnection().Shutdown(SHUT_WR);
		}
	}
	session.dataConnection().Close();
	return done;
}

// The size of an existing file at the path, looked up beneath its root;
// nothing when there is no file there (or a folder).
std::optional<std::uint64_t> existingFileSize(const CRootedPath& path)
{
	FileAttributeData attributes;
	if (path.attributes(attributes) != 0 || (attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
		return std::nullopt;
	return attributes.size;
}

// A restart offset for an upload must fall within the file it continues and
// within the user's upload limit; refused (with the reply sent) before the
// data connection opens, so nothing is written.
bool isUploadOffsetAllowed(CFtpUser& session, const CRootedPath& path, std::uint64_t offset)
{
	if (offset == 0)
		return true;
	const std::uint64_t limit = session.getMaxUploadSize();
	if (limit != 0 && offset > limit) {
		replyWith(session, reply::kRestPastUploadLimit);
		return false;
	}
	const std::optional<std::uint64_t> size = existingFileSize(path);
	if (!size || offset > *size) {
		replyWith(session, reply::kRestPastEnd);
		return false;
	}
	return true;
}

int retrieveFile(CFtpUser& session, const std::wstring& arguments)
{
	const CTranslatedPath path = session.getPathTranslator().translatePath(arguments);
	if (path.status != CTranslatedPath::kMatched) {
		replyWith(session, reply::kInvalidPath);
		return 0;
	}
	if (!hasPermission(path, FilePermission::Download)) {
		replyWith(session, reply::kNoDownloadPermission);
		return 0;
	}
	FileAttributeData attributes;
	if (const int error = path.rooted.attributes(attributes)) {
		if (CRootedPath::leadsOut(error)) {
			replyWith(session, reply::kInvalidPath);
		} else if (CRootedPath::meansNotFound(error)) {
			replyWith(session, reply::kFileNotFound);
		} else {
			XLOG_ERROR(ftpLogger(), L"Unable to read attributes on path '" << path.realPath << L"' : "
																			<< CRootedPath::errorText(error));
			replyWith(session, reply::kInvalidFilePath);
		}
		return 0;
	}
	if ((attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
		replyWith(session, reply::kPathIsDirectory);
		return 0;
	}
	const std::uint64_t offset = session.getRestartOffset();
	if (offset > attributes.size) {
		replyWith(session, reply::kRestPastEnd);
		return 0;
	}
	// The kernel's file sending serves only a plain, uncompressed channel.
	const bool optimized = session.hasFlag(FtpFlag::useOptimizedSendFile) && !session.hasFlag(FtpFlag::dataProtected)
		&& session.getTransferMode() != CFtpUser::kModeZ;
	const bool done = transferOverDataConnection(session, nullptr, [&](CDataConnection& data) {
		return (optimized ? data.SendFileEx(path.rooted, path.virtualPath, offset)
						  : data.SendFile(path.rooted, path.virtualPath, offset))
			== 1;
	});
	return done ? 1 : 0;
}

bool storeFile(CFtpUser& session, const std::wstring& arguments)
{
	const CTranslatedPath path = session.getPathTranslator().translatePath(arguments);
	if (path.status == CTranslatedPath::kInvalid) {
		replyWith(session, reply::kInvalidPath);
		return false;
	}
	if (path.status == CTranslatedPath::kMatched) {
		const int folderStatus = statusOf(path.rooted.parent());
		const int fileStatus = statusOf(path.rooted);
		if (CRootedPath::leadsOut(folderStatus) || CRootedPath::leadsOut(fileStatus)) {
			replyWith(session, reply::kInvalidPath);
			return false;
		}
		if (folderStatus != 0) {
			replyWith(session, reply::kParentMissing);
			return false;
		}
		if (fileStatus == 0 && !hasPermission(path, FilePermission::DeleteFiles)) {
			replyWith(session, reply::kReplaceNeedsDelete);
			return false;
		}
	}
	if (!hasPermission(path, FilePermission::Upload)) {
		replyWith(session, reply::kNoUploadPermission);
		return false;
	}
	// The rule sees the name as the client sent it and the name the upload
	// is written to: "x.exe/." must not pass as a name without extension.
	if (!isExtensionAllowed(session, arguments) || !isExtensionAllowed(session, path.virtualPath)) {
		replyWith(session, reply::kUploadExtensionRefused);
		return false;
	}
	const std::uint64_t offset = session.getRestartOffset();
	if (!isUploadOffsetAllowed(session, path.rooted, offset))
		return false;
	return transferOverDataConnection(session, nullptr, [&](CDataConnection& data) {
		return data.StoreFile(path.rooted, path.virtualPath, offset);
	});
}

// The target of STOU: the client's name when it is new, else a new empty
// file with a generated name in the current directory.
struct UniqueTarget
{
	CTranslatedPath translation;     // the permissions that apply
	std::optional<CRootedPath> file; // none when no file could be had
};

// A name the client gave STOU may be used when nothing has it yet (not even
// a link) and it does not lead out of its root.
bool isFreeName(const CTranslatedPath& named)
{
	struct statx status {};
	return named.status == CTranslatedPath::kMatched
		&& CRootedPath::meansNotFound(named.rooted.status(status, CRootedPath::LastLink::itself));
}

// False when the reply has been sent already.
bool chooseUniqueTarget(CFtpUser& session, const std::wstring& arguments, UniqueTarget& target)
{
	const CPathTranslator& translator = session.getPathTranslator();
	if (!arguments.empty()) {
		CTranslatedPath named = translator.translatePath(arguments);
		if (isFreeName(named)) {
			target.file = named.rooted;
			target.translation = std::move(named);
			return true;
		}
	}
	CTranslatedPath current = translator.translatePath(translator.currentDirectory);
	if (current.status == CTranslatedPath::kInvalid) {
		replyWith(session, reply::kInvalidPath);
		return false;
	}
	// The generated file is made before the upload starts and stays when
	// the upload is refused, so the rights to leave it there are checked
	// before it is made.
	if (!hasPermission(current, FilePermission::Upload)) {
		replyWith(session, reply::kNoUploadPermission);
		return false;
	}
	if (!isExtensionAllowed(session, virtualChild(current.virtualPath, kUniqueFileProbeName))) {
		replyWith(session, reply::kUploadExtensionRefused);
		return false;
	}
	CRootedPath created;
	if (current.rooted.createUniqueFile(kUniqueFilePrefix, created) == 0)
		target.file = created;
	else
		XLOG_ERROR(ftpLogger(), L"Unable to generate a unique file name for STOU command");
	target.translation = std::move(current);
	return true;
}

bool storeUniqueFile(CFtpUser& session, const std::wstring& arguments)
{
	UniqueTarget target;
	if (!chooseUniqueTarget(session, arguments, target))
		return false;
	if (!hasPermission(target.translation, FilePermission::Upload)) {
		replyWith(session, reply::kNoUploadPermission);
		return false;
	}
	std::wstring virtualPath;
	if (!target.file || !session.getPathTranslator().getVirtualPathOfRealPath(target.file->realPath(), virtualPath)) {
		replyWith(session, reply::kUniqueFileFailed);
		return false;
	}
	if (!isExtensionAllowed(session, virtualPath)) {
		replyWith(session, reply::kUploadExtensionRefused);
		return false;
	}
	const std::wstring preliminary = std::wstring(reply::kStouPreliminaryPrefix) + lastComponent(virtualPath) + L"\r\n";
	return transferOverDataConnection(session, preliminary.c_str(), [&](CDataConnection& data) {
		return data.StoreFile(*target.file, virtualPath, 0);
	});
}

// Where APPE starts writing: the size of the existing file, 0 for a
// folder or when there is nothing at the path yet.
std::uint64_t appendOffset(const CRootedPath& path)
{
	FileAttributeData attributes;
	if (path.attributes(attributes) != 0) {
		XLOG_SYSTEM(ftpLogger(), L"No current file exists for APPE - Starting at file offset 0");
		return 0;
	}
	return (attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : attributes.size;
}

int appendFile(CFtpUser& session, const std::wstring& arguments)
{
	const CTranslatedPath path = session.getPathTranslator().translatePath(arguments);
	if (path.status != CTranslatedPath::kMatched) {
		replyWith(session, reply::kInvalidPath);
		return 0;
	}
	if (!hasPermission(path, FilePermission::Upload)) {
		replyWith(session, reply::kNoUploadPermission);
		return 0;
	}
	const int fileStatus = statusOf(path.rooted);
	if (CRootedPath::leadsOut(fileStatus)) {
		replyWith(session, reply::kInvalidPath);
		return 0;
	}
	if (fileStatus == 0 && !hasPermission(path, FilePermission::DeleteFiles)) {
		replyWith(session, reply::kAppendNeedsDelete);
		return 0;
	}
	if (!isExtensionAllowed(session, path.virtualPath)) {
		replyWith(session, reply::kAppendExtensionRefused);
		return 0;
	}
	const std::uint64_t offset = appendOffset(path.rooted);
	// Even an empty append to a file already past the limit is refused.
	if (session.getMaxUploadSize() != 0 && offset > session.getMaxUploadSize()) {
		replyWith(session, reply::kAppendPastUploadLimit);
		return 0;
	}
	const bool done = transferOverDataConnection(session, nullptr, [&](CDataConnection& data) {
		return data.StoreFile(path.rooted, path.virtualPath, offset);
	});
	return done ? 1 : 0;
}

} // namespace

int CFtpUser::HandleRETRCommand(const std::wstring& arguments)
{
	const int result = retrieveFile(*this, arguments);
	setRestartOffset(0);
	return result;
}

bool CFtpUser::HandleSTORCommand(const std::wstring& arguments)
{
	const bool result = storeFile(*this, arguments);
	setRestartOffset(0);
	return result;
}

bool CFtpUser::HandleSTOUCommand(const std::wstring& arguments)
{
	// STOU neither uses nor clears the restart offset.
	return storeUniqueFile(*this, arguments);
}

int CFtpUser::HandleAPPECommand(const std::wstring& arguments)
{
	const int result = appendFile(*this, arguments);
	// A REST before APPE has no effect and does not carry over.
	setRestartOffset(0);
	return result;
}

void CFtpUser::answerAbortedTransfer(bool completed, const wchar_t* completeReply)
{
	m_dataConnection.Abort();
	sendReply(std::wstring(completed ? completeReply : ftpreply::transfer::kTransferAborted), true);
	// The ABOR line was taken off the control connection by the transfer.
	logCommand(L"ABOR", std::wstring());
	setCommand(L"ABOR", 1);
	XLOG_INFO(ftpLogger(), L"Closing any listening or open data connections in response to ABORT command");
	sendReply(std::wstring(ftpreply::transfer::kAbortReceived), true);
	setCommand(L"ABOR", CConnectionMeta::kCommandComplete);
}

bool CFtpUser::dispatchTransferCommand(const std::wstring& verb, const std::wstring& arguments)
{
	// The results tell the caller nothing more: every outcome has its reply.
	if (verb == L"RETR")
		HandleRETRCommand(arguments);
	else if (verb == L"STOR")
		HandleSTORCommand(arguments);
	else if (verb == L"STOU")
		HandleSTOUCommand(arguments);
	else if (verb == L"APPE")
		HandleAPPECommand(arguments);
	else
		return false;
	return true;
}
