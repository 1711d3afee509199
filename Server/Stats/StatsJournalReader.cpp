#include "Server/Stats/StatsJournalReader.h"

#include "ServerAPI/ServerStatisticsRules.h"
#include "shared/Common/CharConvert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace statsjournal {

namespace {

struct JournalFileCloser {
	void operator()(std::FILE* file) const { std::fclose(file); }
};
using JournalFile = std::unique_ptr<std::FILE, JournalFileCloser>;

std::wstring journalErrnoText()
{
	return convert::MbToWide(std::strerror(errno));
}

// Little-endian fields of the journal, whatever the machine's byte order.
std::uint64_t readJournalLittleEndian(const unsigned char* bytes, std::size_t width)
{
	std::uint64_t value = 0;
	for (std::size_t i = width; i > 0; --i)
		value = (value << 8) | bytes[i - 1];
	return value;
}

// Counts one record; false when it cannot be counted.
bool countJournalRecord(const unsigned char* record, CServerStatistics& statistics)
{
	const auto kind = static_cast<std::int32_t>(static_cast<std::uint32_t>(readJournalLittleEndian(record, 4)));
	const auto seconds = static_cast<std::int64_t>(readJournalLittleEndian(record + 8, 8));
	const std::uint64_t value = readJournalLittleEndian(record + 16, 8);
	const auto time = static_cast<std::time_t>(seconds);
	std::tm local{};
	if (localtime_r(&time, &local) == nullptr)
		return false;
	return serverstatistics::countEntry(statistics, kind, local, value);
}

} // namespace

ReadResult readJournal(const std::wstring& path, CServerStatistics& statistics)
{
	ReadResult result;
	errno = 0;
	const JournalFile file(std::fopen(convert::WideToMb(path).c_str(), "rb"));
	if (!file) {
		result.message = L"Error opening statistics file: " + journalErrnoText();
		return result;
	}
	unsigned char header[kHeaderSize];
	errno = 0;
	if (std::fread(header, 1, sizeof(header), file.get()) != sizeof(header)) {
		result.message = L"Unable to read stats version header: " + journalErrnoText();
		return result;
	}
	const auto version = static_cast<std::int32_t>(static_cast<std::uint32_t>(readJournalLittleEndian(header, 4)));
	if (version != kVersion) {
		result.message = L"Statistics file version mismatch. Reported version was " + std::to_wstring(version) +
		                 L" but expecting " + std::to_wstring(kVersion) + L".";
		return result;
	}
	unsigned char record[kRecordSize];
	while (std::fread(record, 1, sizeof(record), file.get()) == sizeof(record)) {
		if (!countJournalRecord(record, statistics))
			result.inconsistent = true;
	}
	if (std::ferror(file.get()) != 0) {
		result.message = L"Error reading statistics file";
		return result;
	}
	result.ok = true;
	return result;
}

} // namespace statsjournal
