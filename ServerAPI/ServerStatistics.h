#pragma once
// The statistics summary the server builds from its journal and hands to
// the administration tools: when it was made, the bytes moved, the transfer
// counts, and bytes and connections by weekday (Sunday first) and by month
// (January first). A plain value; the administration API sends it field by
// field.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

class CServerStatistics {
public:
	static constexpr std::size_t kWeekdays = 7;
	static constexpr std::size_t kMonths = 12;

	CServerStatistics() = default;

	bool operator==(const CServerStatistics&) const = default;

	// Every number back to 0, the arrays included; the creation date keeps
	// its text.
	void reset()
	{
		std::wstring date = std::move(creationDate);
		*this = CServerStatistics();
		creationDate = std::move(date);
	}

	// Local date and time of generation; empty until a summary is made.
	std::wstring creationDate;
	// Bytes moved by every transfer of the journal.
	std::uint64_t bandwidthUsed = 0;
	std::uint32_t downloads = 0;
	std::uint32_t uploads = 0;
	std::uint32_t failedDownloads = 0;
	std::uint32_t failedUploads = 0;
	std::array<std::uint64_t, kWeekdays> transferBytesByWeekday{};
	std::array<std::uint64_t, kMonths> transferBytesByMonth{};
	std::array<std::uint64_t, kWeekdays> connectionsByWeekday{};
	std::array<std::uint64_t, kMonths> connectionsByMonth{};
};
