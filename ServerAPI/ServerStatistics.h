#pragma once
// The summary of the server's traffic that the statistics pages show,
// filled from the statistics journal: connections and transferred bytes by
// weekday (Sunday first) and by month (January first), the numbers of
// transfers with their failures, and the total bandwidth. A plain value.

#include <array>
#include <cstdint>
#include <string>

class CServerStatistics {
public:
	CServerStatistics() = default;

	std::wstring creationDate;    // local date and time of generation
	std::uint64_t bandwidthUsed = 0; // bytes
	std::uint32_t fileDownloads = 0;
	std::uint32_t fileUploads = 0;
	std::uint32_t failedFileDownloads = 0;
	std::uint32_t failedFileUploads = 0;
	std::array<std::uint64_t, 7> transfersByDay{};
	std::array<std::uint64_t, 12> transfersByMonth{};
	std::array<std::uint64_t, 7> connectionsByDay{};
	std::array<std::uint64_t, 12> connectionsByMonth{};
};
