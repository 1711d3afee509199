// The directory listings of the data connection: the requested path is
// resolved in the user's virtual file system and one line per entry goes
// through the listing formatter and the buffered sender (which compresses
// under MODE Z). Entries the directory's list permissions do not cover are
// left out; a directory missing on disk lists as empty. Everything is read
// beneath the root that holds the path: links that lead out of it are left
// out, and a path that leads out is not listed at all.

#include "Server/Ftp/DataConnection.h"

#include "Server/Ftp/DirectoryFormatter.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpTextCodec.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/ListArguments.h"
#include "Server/Ftp/ListingEntry.h"
#include "ServerAPI/FilePermissions.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileFinder.h"
#include "shared/File/FileInfo.h"
#include "shared/Net/BufferedSender.h"
#include "shared/Net/SocketError.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace {

// Lines are gathered into blocks of these sizes before they reach the socket.
constexpr std::size_t kDirectoryBlock = 8192;
constexpr std::size_t kVirtualRootBlock = 4096;

bool granted(std::uint32_t permissions, std::int32_t bit)
{
	return (permissions & static_cast<std::uint32_t>(bit)) != 0;
}

// The settings a listing reads once: times in UTC unless SITE ZONE asked
// for local ones, the owner lookup, and the time the entries are dated
// against.
struct ListingContext
{
	bool useUtc = true;
	bool withOwner = false;
	bool utf8 = true;
	SYSTEMTIME now;
};

// The entries a listing of the path shows, and the folder they lie in: the
// folder's own entries with its dots; the one file the path names; or, for
// a wildcard in the last component, the entries of its folder that match.
int readListedEntries(const CRootedPath& path, CRootedPath& folder, std::vector<FileFindData>& entries)
{
	const std::wstring name = path.name();
	if (name.find_first_of(L"*?") != std::wstring::npos) {
		folder = path.parent();
		if (const int error = folder.list(entries, CRootedPath::ListedLinks::asTargets, CRootedPath::Dots::listed))
			return error;
		std::erase_if(entries, [&name](const FileFindData& entry) { return !matchesFindMask(name, entry.fileName); });
		return 0;
	}
	FileAttributeData attributes;
	if (const int error = path.attributes(attributes))
		return error;
	if ((attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
		folder = path;
		return path.list(entries, CRootedPath::ListedLinks::asTargets, CRootedPath::Dots::listed);
	}
	folder = path.parent();
	FileFindData entry;
	static_cast<FileAttributeData&>(entry) = attributes;
	entry.fileName = name;
	entries.push_back(std::move(entry));
	return 0;
}

// The real path an entry of a listed folder stands for ("." the folder,
// ".." its parent beneath the root).
std::wstring entryRealPath(const CRootedPath& folder, const std::wstring& name)
{
	if (name == L".")
		return folder.realPath();
	if (name == L"..")
		return folder.parent().realPath();
	const std::wstring base = folder.realPath();
	return base.ends_with(L'/') ? base + name : base + L'/' + name;
}

ListingContext makeListingContext(const CFtpUser& session)
{
	ListingContext context;
	context.useUtc = session.hasFlag(FtpFlag::listUsesUtc) && !session.hasFlag(FtpFlag::siteZoneSet);
	context.withOwner = session.hasFlag(FtpFlag::getOwnerGroupInfo);
	context.utf8 = session.hasFlag(FtpFlag::utf8Enabled);
	context.now = currentUtcSystemTime();
	return context;
}

} // namespace

int CDataConnection::SendVirtualDirectory(const std::wstring& arguments, std::int32_t listType)
{
	const auto type = static_cast<DirectoryListType>(listType);
	CListArguments parsed = parseListArguments(arguments);
	const std::unique_ptr<IDirectoryFormatter> formatter = createDirectoryFormatter(type, m_owner.getMlstFacts());
	if (!formatter)
		return 0;

	const CPathTranslator& translator = m_owner.getPathTranslator();
	const CTranslatedPath translated = translator.translatePath(parsed.path);
	if (translated.status == CTranslatedPath::kInvalid) {
		XLOG_ERROR(ftpLogger(), L"Unable to translate remote path '" << parsed.path
																	 << L"' to local path for directory list");
		return 0;
	}
	const std::uint32_t options = parsed.options | forcedListOptions(type, translated.isVirtualRoot);

	if (translator.isSimpleDirectoryMode || !translated.isVirtualRoot)
		return SendDirectory(translated.rooted, static_cast<std::uint32_t>(translated.directory.permissions),
			options, *formatter);
	return SendVirtualDirectories(translator.directories, options, *formatter);
}

int CDataConnection::SendDirectory(const CRootedPath& path, std::uint32_t permissions, std::uint32_t options,
	IDirectoryFormatter& formatter)
{
	const std::wstring realPath = path.realPath();
	const bool listFiles = granted(permissions, FilePermission::ListFiles);
	const bool listDirectories = granted(permissions, FilePermission::ListDir);
	if (!listFiles || !listDirectories)
		XLOG_INFO(ftpLogger(), L"User does not have full list permission for  '" << realPath << L"'");

	const ListingContext context = makeListingContext(m_owner);
	CBufferedSender sender(*this, m_owner.getTerminateEvent(), context.utf8,
		m_owner.getTransferMode() == CFtpUser::kModeZ, m_owner.getModeZLevel(), kDirectoryBlock);
	sender.setInterrupt(&m_owner.abortWatch());

	CRootedPath folder;
	std::vector<FileFindData> entries;
	const int error = readListedEntries(path, folder, entries);
	if (CRootedPath::leadsOut(error)) {
		XLOG_WARN(ftpLogger(), L"Unable to list '" << realPath << L"' : the path leads out of its root");
		return 0;
	}
	if (error != 0)
		XLOG_WARN(ftpLogger(), L"Unable to find directory '" << realPath << L"' : " << CRootedPath::errorText(error));
	bool sent = true;
	for (const FileFindData& found : entries) {
		CFileInfo entry;
		fillFileInfoFromFindData(found, entryRealPath(folder, found.fileName), entry);
		m_owner.setLastActivity(CUserConnection::now());
		const bool isFile = entry.type == CFileInfo::kTypeFile;
		if ((isFile && listFiles) || (!isFile && listDirectories)) {
			const std::optional<std::wstring> line = formatter.formatFileData(
				entry, options, permissions, context.useUtc, context.withOwner, context.now);
			if (line) {
				const std::string bytes = ftptext::encode(*line, context.utf8);
				if (!sender.send(bytes.data(), bytes.size(), false)) {
					const int sendError = errno;
					XLOG_ERROR(ftpLogger(),
						L"Unable to send directory '" << realPath << L"' : " << socketErrorText(sendError));
					sent = false;
					break;
				}
			}
		}
		m_owner.setLastActivity(CUserConnection::now());
	}
	if (sent && !sender.flush()) {
		XLOG_ERROR(ftpLogger(), L"Unable to send directory listing");
		sent = false;
	}
	return sent ? 1 : 0;
}

int CDataConnection::SendVirtualDirectories(const VirtualDirectoryList& directories, std::uint32_t options,
	IDirectoryFormatter& formatter)
{
	const ListingContext context = makeListingContext(m_owner);
	CBufferedSender sender(*this, m_owner.getTerminateEvent(), context.utf8,
		m_owner.getTransferMode() == CFtpUser::kModeZ, m_owner.getModeZLevel(), kVirtualRootBlock);
	sender.setInterrupt(&m_owner.abortWatch());

	for (const CVirtualDirectory& directory : directories) {
		FileAttributeData attributes;
		if (!getFileAttributesEx(directory.path, attributes)) {
			XLOG_ERROR(ftpLogger(), L"Unable to read attributes on virtual directory base path '"
					<< directory.path << L"' : " << getLastErrorText());
			continue;
		}
		CFileInfo entry;
		entry.setFullPath(directory.path);
		entry.name = directory.name;
		entry.type = CFileInfo::kTypeFolder;
		entry.size = 0;
		entry.lastWriteTime = attributes.lastWriteTime;
		entry.creationTime = attributes.creationTime;

		const std::optional<std::wstring> line = formatter.formatFileData(entry, options,
			static_cast<std::uint32_t>(directory.permissions), context.useUtc, context.withOwner, context.now);
		if (!line) {
			XLOG_ERROR(ftpLogger(), L"Unable to format root directory data for '" << directory.path << L"'");
			continue;
		}
		const std::string bytes = ftptext::encode(*line, context.utf8);
		if (!sender.send(bytes.data(), bytes.size(), false)) {
			const int error = errno;
			if (m_owner.isTerminating())
				XLOG_ERROR(ftpLogger(), L"The administrator terminated the connection");
			else
				XLOG_ERROR(ftpLogger(),
					L"Unable to send root directory '" << directory.path << L"' : " << socketErrorText(error));
			return 0;
		}
	}
	if (!sender.flush()) {
		XLOG_ERROR(ftpLogger(), L"Unable to send directory listing");
		return 0;
	}
	return 1;
}
