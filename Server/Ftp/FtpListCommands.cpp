// The listing commands: LIST, NLST and MLSD send a directory listing over
// the data connection; MLST describes one file or directory on the control
// connection.

#include "Server/Ftp/DirectoryFormatter.h"
#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/ListingEntry.h"
#include "Server/Ftp/MlsdFormatter.h"
#include "ServerAPI/RealPathUtility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileFinder.h"
#include "shared/File/FileInfo.h"

#include <sys/socket.h>

#include <optional>
#include <string>

namespace {

log4cxx::LoggerPtr ftpLogger()
{
	return log4cxx::XLogger::getLogger(L"server.user.ftp");
}

// The handlers of the data-connection listings reply themselves.
bool runListing(CFtpUser& session, const std::wstring& arguments, DirectoryListType type, CCommandResult& result)
{
	result.clearSend();
	return session.HandleListCommand(arguments, type);
}

} // namespace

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
	// A directory is described by the first entry of a search over it (its
	// own "." entry); the virtual root has no real path and is not found.
	const std::wstring pattern = makeListingPattern(translated.realPath).first;
	CFileFinder finder;
	if (pattern.empty() || !finder.findFile(pattern)) {
		XLOG_INFO(ftpLogger(), L"Unable to find file object '" << pattern << L"'");
		result.reply = ftpreply::kMlstNotFound;
		return true;
	}
	CFileInfo entry;
	fillFileInfoFromFinder(finder, entry);
	finder.close();

	const std::optional<std::wstring> line =
		formatMlstLine(translated.virtualPath, entry, static_cast<std::uint32_t>(translated.directory.permissions));
	if (!line) {
		result.reply = ftpreply::kMlstFailed;
		return true;
	}
	result.reply = ftpreply::kMlstListingPrefix + arguments + L"\r\n" + *line + ftpreply::kMlstEnd;
	return true;
}
