#pragma once

// A logged-in FTP session over a real listener whose user alice has several
// virtual directories with different permission masks, real folders below
// a fresh temporary root, and a record of the file-operation and move
// events the session reports.

#include "ServerAPI/FilePermissions.h"
#include "tests/Server/Ftp/FtpTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace ftpfiletest {

using namespace ftptest;

// Every permission bit.
constexpr std::int32_t kAllRights = 0xFFF3;
// Download and listing only: no right to create, delete or rename.
constexpr std::int32_t kReadOnly =
	FilePermission::Download | FilePermission::ListDir | FilePermission::ListFiles;
// Folders may be created, removed and renamed, files not touched.
constexpr std::int32_t kFolderRights =
	FilePermission::CreateDir | FilePermission::DeleteDir | FilePermission::RenameDir;
// Renaming alone: no creating, no deleting.
constexpr std::int32_t kRenameOnly = FilePermission::RenameDir | FilePermission::RenameFiles;

// One event reported through the file-operation hooks.
struct FileEvent
{
	std::uint32_t operation = 0;
	bool isDirectory = false;
	std::wstring realPath;
	std::wstring virtualPath;
	std::wstring targetRealPath;    // moves only
	std::wstring targetVirtualPath; // moves only: the RNTO argument
	bool success = false;
	std::wstring user;
};

class RecordingNetServices : public FtpNetServices
{
public:
	void raiseFileOperationEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
		const std::wstring& realPath, const std::wstring& virtualPath, bool success) override
	{
		std::lock_guard lock(m_mutex);
		m_events.push_back({operation, isDirectory, realPath, virtualPath, {}, {}, success, session.getUser()});
	}
	void raiseCopyMoveEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
		const std::wstring& sourceRealPath, const std::wstring& sourceVirtualPath,
		const std::wstring& targetRealPath, const std::wstring& targetVirtualPath, bool success) override
	{
		std::lock_guard lock(m_mutex);
		m_events.push_back({operation, isDirectory, sourceRealPath, sourceVirtualPath, targetRealPath,
			targetVirtualPath, success, session.getUser()});
	}
	std::vector<FileEvent> events()
	{
		std::lock_guard lock(m_mutex);
		return m_events;
	}
	void clear()
	{
		std::lock_guard lock(m_mutex);
		m_events.clear();
	}

private:
	std::mutex m_mutex; // guards m_events
	std::vector<FileEvent> m_events;
};

class FileCommandsFixture : public FtpSessionFixture
{
protected:
	void SetUp() override
	{
		FtpSessionFixture::SetUp();
		root = std::filesystem::path(testsupport::StateDirTest::stateDir()) / "files";
		for (const char* folder : {"full", "readonly", "folders", "renameonly", "other"})
			std::filesystem::create_directories(root / folder);
		CUserAccount user = makeUser(kUser, kPassword);
		user.clearVirtualDirectories();
		addDirectory(user, L"full", "full", kAllRights);
		addDirectory(user, L"readonly", "readonly", kReadOnly);
		addDirectory(user, L"folders", "folders", kFolderRights);
		addDirectory(user, L"renameonly", "renameonly", kRenameOnly);
		addDirectory(user, L"other", "other", kAllRights);
		addUser(user);
		policy.setServices(nullptr, &recorder, &authentication);
	}

	void addDirectory(CUserAccount& user, const std::wstring& name, const char* folder, std::int32_t mask)
	{
		user.addVirtualDirectory(CRootDir(name, convert::Utf8ToWide((root / folder).string()), mask),
			DirectoryAddMode::replaceExisting);
	}

	// A listener with the default settings but for allowReplaceOnRename.
	void startWithReplace(bool allowReplace)
	{
		startFtp(CInterfaceOpts{}, false, [allowReplace](CQuillmarConfig& settings) {
			settings.setBool(L"general.ftp.allowReplaceOnRename", allowReplace);
		});
	}

	std::filesystem::path at(const std::string& relative) const { return root / relative; }
	std::string real(const std::string& relative) const { return at(relative).string(); }
	std::wstring wreal(const std::string& relative) const { return convert::Utf8ToWide(real(relative)); }

	void writeFile(const std::string& relative, const std::string& text) const
	{
		std::filesystem::create_directories(at(relative).parent_path());
		std::ofstream(at(relative), std::ios::binary) << text;
	}
	std::string readFile(const std::string& relative) const
	{
		std::ifstream in(at(relative), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	bool exists(const std::string& relative) const
	{
		std::error_code ec;
		return std::filesystem::exists(std::filesystem::symlink_status(at(relative), ec));
	}
	bool isFolder(const std::string& relative) const { return std::filesystem::is_directory(at(relative)); }

	// The modification time of the file in seconds since 1970 and its
	// nanoseconds.
	struct timespec modifyTime(const std::string& relative) const
	{
		struct stat status {};
		::stat(real(relative).c_str(), &status);
		return status.st_mtim;
	}
	struct timespec accessTime(const std::string& relative) const
	{
		struct stat status {};
		::stat(real(relative).c_str(), &status);
		return status.st_atim;
	}
	void setTimes(const std::string& relative, std::int64_t accessSeconds, std::int64_t modifySeconds) const
	{
		const struct timespec times[2] = {{static_cast<time_t>(accessSeconds), 0},
			{static_cast<time_t>(modifySeconds), 0}};
		ASSERT_EQ(::utimensat(AT_FDCWD, real(relative).c_str(), times, 0), 0);
	}

	RecordingNetServices recorder;
	std::filesystem::path root;
};

} // namespace ftpfiletest
