#include "Server/Ftp/ListingEntry.h"

#include "shared/File/FileFinder.h"
#include "shared/File/FileInfo.h"

#include <array>
#include <chrono>

namespace {

// The attribute bits a listing record carries.
constexpr std::array<DWORD, 8> kListedAttributes{FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
	FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_COMPRESSED,
	FILE_ATTRIBUTE_ENCRYPTED, FILE_ATTRIBUTE_SPARSE_FILE};

} // namespace

void fillFileInfoFromFinder(const CFileFinder& finder, CFileInfo& info)
{
	FileFindData data;
	for (const DWORD bit : kListedAttributes)
		if (finder.matchesMask(bit))
			data.attributes |= bit;
	finder.getCreationTime(&data.creationTime);
	finder.getLastAccessTime(&data.lastAccessTime);
	finder.getLastWriteTime(&data.lastWriteTime);
	data.size = finder.getLength();
	data.fileName = finder.getFileName();
	fillFileInfoFromFindData(data, finder.getFilePath(), info);
}

SYSTEMTIME currentUtcSystemTime()
{
	const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
	const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
		sinceEpoch);
	SYSTEMTIME now;
	platform::fileTimeToSystemTime(kFileTimeUnixEpoch + static_cast<FileTimeTicks>(ticks.count()), now);
	return now;
}
