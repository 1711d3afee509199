// The listing commands: LIST, NLST and MLSD send a directory listing over
// the data connection; MLST describes one file or directory on the control
// connection.

#include "Server/Ftp/DirectoryFormatter.h"
#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/ListArguments.h"
#include "Server/Ftp/MlsdFormatter.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileInfo.h"

#include <sys/socket.h>

#include <optional>
#include <string>

namespace {

// The handlers of the data-connection listings reply themselves.
bool runListing(CFtpUser& session, const std::wstring& arguments, DirectoryListType type, CCommandResult& result)
{
	result.clearSend();
	return session.HandleListCommand(arguments, type);
}

// MLSD lists directories only: a path that names an existing file is
// refused before any data connection is opened.
bool namesAFile(const CFtpUser& session, const std::wstring& arguments)
{
	const CTranslatedPath translated =
		session.getPathTranslator().translatePath(parseListArguments(arguments).path);
	if (translated.status == CTranslatedPath::kInvalid || translated.isVirtualRoot || translated.realPath.empty())
		return false;
	FileAttributeData attributes;
	return translated.rooted.attributes(attributes) == 0 && (attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

std::uint32_t CFtpUser::getMlstFacts() const
{
	return m_mlstFacts & mlstfacts::supportedFacts(hasFlag(FtpFlag::getOwnerGroupInfo));
}

bool CFtpUser::HandleListCommand(const std::wstring& arguments, std::int32_t listType)
{
	bool listed = false;
	if (PrepareDataConnection(nullptr) == 1) {
		CFtpAbortWatch::Scope watching(m_abortWatch);
		listed = m_dataConnection.SendVirtualDirectory(arguments, listType) == 1;
		if (m_abortWatch.aborted()) {
			answerAbortedTransfer(listed, ftpreply::kListComplete);
		} else {
			sendReply(std::wstring(listed ? ftpreply::kListComplete : ftpreply::kListFailed), true);
			if (m_dataConnection.isSecured() && m_dataConnection.SecureShutdown(false) == 1)
				::shutdown(m_dataConnection.getHandle(), SHUT_WR);
		}
	}
	m_dataConnection.Close();
	return listed;
}

bool CClientCommand::commandLIST(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	return runListing(session, arguments, ListTypeLIST, result);
}

bool CClientCommand::commandNLST(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	return runListing(session, arguments, ListTypeNLST, result);
}

bool CClientCommand::commandMLSD(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	if (namesAFile(session, arguments)) {
		result.reply = ftpreply::kMlsdNotDirectory;
		return false;
	}
	return runListing(session, arguments, ListTypeMLSD, result);
}

bool CClientCommand::commandMLST(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	const CTranslatedPath translated = session.getPathTranslator().translatePath(arguments);
	if (translated.status == CTranslatedPath::kInvalid) {
		result.reply = ftpreply::kMlstInvalidPath;
		return true;
	}
	// The entry is looked up by its name alone (a wildcard in the last
	// component selects the first match); the virtual root has no real path
	// and is not found.
	FileFindData found;
	const int error = translated.rooted.findEntry(found);
	if (CRootedPath::leadsOut(error)) {
		result.reply = ftpreply::kMlstInvalidPath;
		return true;
	}
	if (error != 0) {
		XLOG_INFO(ftpLogger(), L"Unable to find file object '" << translated.realPath << L"'");
		result.reply = ftpreply::kMlstNotFound;
		return true;
	}
	CFileInfo entry;
	fillFileInfoFromFindData(found, translated.realPath, entry);
	// A directory is described as its own "." entry, which is never hidden.
	if (entry.type == CFileInfo::kTypeFolder)
		entry.hidden = false;

	const std::optional<std::wstring> line =
		formatMlstLine(translated.virtualPath, entry, static_cast<std::uint32_t>(translated.directory.permissions),
			session.getMlstFacts());
	if (!line) {
		result.reply = ftpreply::kMlstFailed;
		return true;
	}
	result.reply = ftpreply::kMlstListingPrefix + arguments + L"\r\n" + *line + ftpreply::kMlstEnd;
	return true;
}
