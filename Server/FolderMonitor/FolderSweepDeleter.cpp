#include "Server/FolderMonitor/FolderSweepDeleter.h"

#include "platform/LastError.h"
#include "shared/Common/RegEx.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/DirectoryTree.h"
#include "shared/File/FileHandle.h"
#include "shared/File/NativePath.h"
#include "shared/File/PathParts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSweepFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

log4cxx::LoggerPtr sweeperLogger()
{
	static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server.foldersweeper");
	return logger;
}

// A folder that could not be opened (first) or listed to its end (next).
void logListingFailure(const wchar_t* step, DWORD code, const std::wstring& path)
{
	XLOG_DEBUG(sweeperLogger(),
		L"File Monitor " << step << L": (" << code << L") " << getErrorText(code) << L" " << path);
}

FileTimeTicks lastWriteTicks(const struct stat& st)
{
	const std::int64_t ticks = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 10'000'000 +
		static_cast<std::int64_t>(st.st_mtim.tv_nsec) / 100;
	return static_cast<FileTimeTicks>(static_cast<std::int64_t>(kFileTimeUnixEpoch) + ticks);
}

} // namespace

CFolderSweepDeleter::CFolderSweepDeleter(const std::wstring& pattern, bool deleteEmptyFolders,
	bool includeSubfolders, bool removeReadOnly, FileTimeTicks cutoff)
	: m_pattern(pattern), m_deleteEmptyFolders(deleteEmptyFolders), m_includeSubfolders(includeSubfolders),
	  m_removeReadOnly(removeReadOnly), m_cutoff(cutoff)
{
}

std::vector<CFolderSweepRecord> CFolderSweepDeleter::run(const std::wstring& rootFolder)
{
	m_records.clear();
	CFolderTreeNode root(rootFolder);
	// The monitored folder itself is the administrator's choice and may be
	// reached through a link; nothing below it is.
	const FileHandle rootFd(::open(filepath::toNative(rootFolder).c_str(), kSweepFolderOpenFlags));
	if (!rootFd) {
		const DWORD code = platform::win32FromErrno(errno);
		if (code != ERROR_FILE_NOT_FOUND)
			logListingFailure(L"FindFirstFile", code, rootFolder);
		return std::move(m_records);
	}
	visit(root, rootFd.get());
	if (m_deleteEmptyFolders && m_includeSubfolders)
		removeEmptyFolders(root, rootFd.get());
	return std::move(m_records);
}

void CFolderSweepDeleter::visit(CFolderTreeNode& node, int folderFd)
{
	deleteMatching(node, folderFd);
	visitChildren(node, folderFd);
}

void CFolderSweepDeleter::visitChildren(CFolderTreeNode& node, int folderFd)
{
	for (const auto& child : node.getChildren()) {
		const FileHandle childFd(
			::openat(folderFd, child->getSystemName().c_str(), kSweepFolderOpenFlags | O_NOFOLLOW));
		if (!childFd) {
			// Gone, or swapped for a link since it was listed: not entered.
			const DWORD code = platform::win32FromErrno(errno);
			if (code != ERROR_FILE_NOT_FOUND)
				logListingFailure(L"FindFirstFile", code, child->getPath());
			continue;
		}
		visit(*child, childFd.get());
	}
}

void CFolderSweepDeleter::deleteMatching(CFolderTreeNode& node, int folderFd)
{
	const std::wstring folderPath = node.getPath();
	std::vector<std::string> names;
	const int listError = listFolderNames(folderFd, names);
	for (const std::string& name : names) {
		struct stat st {};
		if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
			continue; // removed since it was listed
		const std::wstring wideName = filepath::fromNative(name);
		if (S_ISDIR(st.st_mode)) {
			if (m_includeSubfolders)
				node.addChild(wideName, name);
			continue;
		}
		m_lastWriteTime = lastWriteTicks(st);
		if (m_lastWriteTime >= m_cutoff)
			continue;
		const std::wstring path = joinPath(folderPath, wideName);
		if (!m_pattern.empty() && !matchesPattern(path))
			continue;
		handleFile(path, folderFd, name, S_ISLNK(st.st_mode) ? 0777u : static_cast<unsigned>(st.st_mode));
	}
	if (listError != 0)
		logListingFailure(L"FindNextFile", platform::win32FromErrno(listError), folderPath);
}

bool CFolderSweepDeleter::matchesPattern(const std::wstring& path) const
{
	// Case-sensitive, the whole path, compiled anew for each file.
	std::wstring errorText;
	return CRegEx::matchPattern(path, m_pattern, errorText, std::nullopt, CRegEx::kEcmaScript);
}

void CFolderSweepDeleter::handleFile(const std::wstring& path, int folderFd, const std::string& name, unsigned mode)
{
	if ((mode & S_IWUSR) == 0) {
		if (!m_removeReadOnly) {
			m_records.push_back({path, CFolderSweepRecord::kFile, kErrorFileReadOnly});
			return;
		}
		// Never through a link: the name was a file when it was judged.
		if (::fchmodat(folderFd, name.c_str(), static_cast<mode_t>((mode & 07777u) | S_IWUSR),
				AT_SYMLINK_NOFOLLOW) != 0) {
			m_records.push_back({path, CFolderSweepRecord::kFile, platform::win32FromErrno(errno)});
			return;
		}
	}
	if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
		m_records.push_back({path, CFolderSweepRecord::kFile, platform::win32FromErrno(errno)});
		return;
	}
	m_records.push_back({path, CFolderSweepRecord::kFile, 0});
}

void CFolderSweepDeleter::removeEmptyFolders(const CFolderTreeNode& node, int folderFd)
{
	for (const auto& child : node.getChildren()) {
		const std::string& name = child->getSystemName();
		{
			const FileHandle childFd(::openat(folderFd, name.c_str(), kSweepFolderOpenFlags | O_NOFOLLOW));
			if (childFd)
				removeEmptyFolders(*child, childFd.get());
		}
		// Removes only an empty folder, and never a link.
		if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0)
			m_records.push_back({child->getPath(), CFolderSweepRecord::kFolder, 0});
	}
}
