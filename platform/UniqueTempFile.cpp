#include "platform/UniqueTempFile.h"

#include "platform/LastError.h"
#include "platform/Utf8.h"
#include "platform/Win32Types.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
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

} // namespace

std::wstring createUniqueTempFile(const std::wstring& directory, const std::wstring& prefix)
{
	// No folder never means the process's working folder.
	if (directory.empty()) {
		setLastError(ERROR_PATH_NOT_FOUND);
		return {};
	}
	const std::wstring namePrefix = prefix.substr(0, kPrefixLength);
	if (namePrefix.find_first_of(std::wstring(L"/\0", 2)) != std::wstring::npos) {
		setLastError(ERROR_INVALID_NAME);
		return {};
	}
	const std::wstring folder = folderWithSeparator(directory);

	std::uint32_t number = randomStart();
	for (std::uint32_t attempt = 0; attempt < kHighestNumber; ++attempt) {
		const std::wstring candidate = folder + namePrefix + hexNumber(number) + kSuffix;
		number = number == kHighestNumber ? 1 : number + 1;
		std::string native;
		if (!utf8::encodeStrict(candidate, native) || native.find('\0') != std::string::npos) {
			setLastError(ERROR_INVALID_NAME);
			return {};
		}
		const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
			kFileMode);
		if (fd >= 0) {
			::close(fd);
			setLastError(ERROR_SUCCESS);
			return candidate;
		}
		if (errno == EINTR) {
			continue;
		}
		if (errno != EEXIST) {
			setLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32FromErrno(errno));
			return {};
		}
	}
	setLastError(ERROR_FILE_EXISTS);
	return {};
}

} // namespace platform
