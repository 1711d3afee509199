#include "platform/UniqueTempFile.h"

#include "platform/LastError.h"
#include "platform/Utf8.h"
#include "platform/Win32Types.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <random>

namespace platform {
namespace {

constexpr std::size_t kPrefixLength = 3;
constexpr wchar_t kSuffix[] = L".tmp";
// Numbers run from 1 to 0xFFFF (up to four hexadecimal digits); the search
// starts at a random number and walks the whole range once.
constexpr std::uint32_t kHighestNumber = 0xFFFF;
constexpr mode_t kFileMode = 0666; // narrowed by the process umask

std::uint32_t randomStart()
{
	std::random_device random;
	std::uniform_int_distribution<std::uint32_t> pick(1, kHighestNumber);
	return pick(random);
}

std::wstring hexNumber(std::uint32_t number)
{
	wchar_t text[16];
	std::swprintf(text, sizeof text / sizeof text[0], L"%X", number);
	return text;
}

// The folder with exactly one '/' before the name.
std::wstring folderWithSeparator(const std::wstring& directory)
{
	std::wstring folder = directory;
	while (folder.size() > 1 && folder.back() == L'/')
		folder.pop_back();
	if (folder.back() != L'/')
		folder += L'/';
	return folder;
}

// The prefix's first characters, or nothing when they hold a separator or
// a NUL.
std::optional<std::wstring> namePrefixOf(const std::wstring& prefix)
{
	std::wstring namePrefix = prefix.substr(0, kPrefixLength);
	if (namePrefix.find_first_of(std::wstring(L"/\0", 2)) != std::wstring::npos)
		return std::nullopt;
	return namePrefix;
}

// Walks the numbers from a random start and creates the first free name
// with create(native name) (an errno, 0 when created). 0 and the name, or
// the errno that ended the search.
template <typename Create>
int createFirstFreeName(const std::wstring& stem, Create&& create, std::wstring& created)
{
	std::uint32_t number = randomStart();
	for (std::uint32_t attempt = 0; attempt < kHighestNumber; ++attempt) {
		const std::wstring candidate = stem + hexNumber(number) + kSuffix;
		number = number == kHighestNumber ? 1 : number + 1;
		std::string native;
		if (!utf8::encodeStrict(candidate, native) || native.find('\0') != std::string::npos)
			return EINVAL;
		int error = 0;
		do
			error = create(native);
		while (error == EINTR);
		if (error == 0) {
			created = candidate;
			return 0;
		}
		if (error != EEXIST)
			return error;
	}
	return EEXIST;
}

// Creates the file with O_EXCL: 0 or the errno.
int createExclusive(int folderFd, const std::string& name)
{
	const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
		kFileMode);
	if (fd < 0)
		return errno;
	::close(fd);
	return 0;
}

} // namespace

std::wstring createUniqueTempFile(const std::wstring& directory, const std::wstring& prefix)
{
	// No folder never means the process's working folder.
	if (directory.empty()) {
		setLastError(ERROR_PATH_NOT_FOUND);
		return {};
	}
	const std::optional<std::wstring> namePrefix = namePrefixOf(prefix);
	if (!namePrefix) {
		setLastError(ERROR_INVALID_NAME);
		return {};
	}
	std::wstring path;
	const int error = createFirstFreeName(folderWithSeparator(directory) + *namePrefix,
		[](const std::string& native) { return createExclusive(AT_FDCWD, native); }, path);
	switch (error) {
	case 0: setLastError(ERROR_SUCCESS); return path;
	case EINVAL: setLastError(ERROR_INVALID_NAME); return {};
	case EEXIST: setLastError(ERROR_FILE_EXISTS); return {};
	case ENOENT: setLastError(ERROR_PATH_NOT_FOUND); return {};
	default: setLastError(win32FromErrno(error)); return {};
	}
}

int createUniqueTempFileAt(int folderFd, const std::wstring& prefix, std::wstring& name)
{
	const std::optional<std::wstring> namePrefix = namePrefixOf(prefix);
	if (!namePrefix)
		return EINVAL;
	return createFirstFreeName(*namePrefix,
		[folderFd](const std::string& native) { return createExclusive(folderFd, native); }, name);
}

} // namespace platform
