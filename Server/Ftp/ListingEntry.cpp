#include "Server/Ftp/ListingEntry.h"

#include <chrono>

SYSTEMTIME currentUtcSystemTime()
{
	const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
	const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
		sinceEpoch);
	SYSTEMTIME now;
	platform::fileTimeToSystemTime(kFileTimeUnixEpoch + static_cast<FileTimeTicks>(ticks.count()), now);
	return now;
}
