#include "shared/Events/LocalFileOperations.h"

#include "platform/LastError.h"
#include "shared/Common/Utility.h"
#include "shared/Common/ZipUtility.h"
#include "shared/File/DirectoryTree.h"
#include "shared/File/Directories.h"
#include "shared/File/FileHandle.h"
#include "shared/File/NativePath.h"
#include "shared/File/PathParts.h"
#include "shared/File/PosixFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace localfileop {
namespace {

bool failWithErrno(int err, std::wstring& reason)
{
	reason = getErrorText(platform::win32FromErrno(err));
	return false;
}

bool lstatPath(const std::string& path, struct stat& info)
{
	return ::lstat(path.c_str(), &info) == 0;
}

// Removes the temporary file unless it was handed on.
class TemporaryFile {
public:
	explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
	~TemporaryFile()
	{
		if (!m_path.empty())
			::unlink(m_path.c_str());
	}
	TemporaryFile(const TemporaryFile&) = delete;
	TemporaryFile& operator=(const TemporaryFile&) = delete;
	const std::string& path() const { return m_path; }
	void release() { m_path.clear(); }

private:
	std::string m_path;
};

// Copies the open regular source into a new temporary file beside the
// target and syncs it; empty path on failure (errno set).
std::string writeSyncedCopy(int sourceFd, const struct stat& sourceInfo, const std::string& target)
{
	std::string pattern = filepath::parentFolder(target) + "/.quillmar-copy-XXXXXX";
	FileHandle out(::mkostemp(pattern.data(), O_CLOEXEC));
	if (!out)
		return std::string();
	TemporaryFile temporary(pattern);
	if (const int error = filepath::copyOpenFile(sourceFd, sourceInfo, out.get())) {
		errno = error;
		return std::string();
	}
	if (::fsync(out.get()) != 0 || !out.close())
		return std::string();
	temporary.release();
	return pattern;
}

// Gives the synced copy the target's name; refuses an existing target when
// asked, in the same step.
bool publishCopy(const std::string& temporary, const std::string& target, bool failIfExists, std::wstring& reason)
{
	TemporaryFile owner(temporary);
	const int rc = failIfExists ? ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
	                            : ::rename(temporary.c_str(), target.c_str());
	if (rc != 0)
		return failWithErrno(errno, reason);
	owner.release();
	filepath::syncParentFolder(target);
	return true;
}

bool copyNative(const std::string& source, const std::string& target, bool failIfExists, std::wstring& reason)
{
	const FileHandle in(filepath::retryOnInterrupt(
		[&] { return ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW); }));
	if (!in)
		return failWithErrno(errno, reason);
	struct stat info {};
	if (::fstat(in.get(), &info) != 0)
		return failWithErrno(errno, reason);
	if (!S_ISREG(info.st_mode)) {
		reason = L"'" + convert::Utf8ToWide(source) + L"' is not a regular file";
		return false;
	}
	const std::string temporary = writeSyncedCopy(in.get(), info, target);
	if (temporary.empty())
		return failWithErrno(errno, reason);
	return publishCopy(temporary, target, failIfExists, reason);
}

} // namespace

bool copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists, std::wstring& reason)
{
	return copyNative(filepath::toNative(source), filepath::toNative(destination), failIfExists, reason);
}

bool moveFile(const std::wstring& source, const std::wstring& destination, bool overwrite, std::wstring& reason)
{
	const std::string from = filepath::toNative(source);
	const std::string to = filepath::toNative(destination);
	const int rc = overwrite ? ::rename(from.c_str(), to.c_str())
	                         : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
	if (rc == 0) {
		filepath::syncParentFolder(to);
		return true;
	}
	if (errno != EXDEV)
		return failWithErrno(errno, reason);
	if (!copyNative(from, to, !overwrite, reason))
		return false;
	if (::unlink(from.c_str()) != 0)
		return failWithErrno(errno, reason);
	filepath::syncParentFolder(from);
	return true;
}

bool deleteFile(const std::wstring& path, std::wstring& reason)
{
	if (::unlink(filepath::toNative(path).c_str()) != 0)
		return failWithErrno(errno, reason);
	return true;
}

bool createDirectory(const std::wstring& path, bool withParents, std::wstring& reason)
{
	std::wstring error;
	if (withParents)
		createDirectoryPath(path, error);
	else
		::createDirectory(path, error, false);
	struct stat info {};
	if (lstatPath(filepath::toNative(path), info) && S_ISDIR(info.st_mode))
		return true;
	reason = error.empty() ? L"'" + path + L"' is not a directory" : error;
	return false;
}

bool deleteDirectory(const std::wstring& path, std::wstring& reason)
{
	struct stat info {};
	if (!lstatPath(filepath::toNative(path), info))
		return failWithErrno(errno, reason);
	if (!S_ISDIR(info.st_mode)) {
		reason = L"'" + path + L"' is not a directory";
		return false;
	}
	return deleteDirectoryTree(path, reason);
}

bool zipItem(const std::wstring& source, const std::wstring& archivePath, std::wstring& message)
{
	struct stat info {};
	if (!lstatPath(filepath::toNative(source), info) || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
		message = L"Zip failed to add '" + source + L"'";
		return false;
	}
	try {
		CZipArchive archive;
		if (!archive.Open(archivePath, CZipArchive::zipCreate)) {
			message = L"Unable to create zip file '" + archivePath + L"'";
			return false;
		}
		std::wstring name;
		getFileNameFromPath(source, name);
		const bool added = addFolderToZip(archive, name, source);
		archive.Close(CZipArchive::afterNormal);
		message = added ? L"Zip file '" + archivePath + L"' created"
		                : L"Not all files in zip file '" + archivePath + L"' were zipped successfully";
		return added;
	} catch (const CZipException& error) {
		message = L"Failed to create Zip file '" + archivePath +
		          L"' Exception adding to zip archive: " + error.GetErrorDescription();
		return false;
	}
}

bool unzipArchive(const std::wstring& archivePath, const std::wstring& destination, std::wstring& message)
{
	return extractZipFile(archivePath, std::wstring(), destination, message);
}

std::wstring resolveCopyDestination(const std::wstring& source, const std::wstring& destination)
{
	struct stat info {};
	if (destination.empty() || !lstatPath(filepath::toNative(destination), info) || !S_ISDIR(info.st_mode))
		return destination;
	std::wstring name;
	getFileNameFromPath(source, name);
	return joinPath(destination, name);
}

} // namespace localfileop
