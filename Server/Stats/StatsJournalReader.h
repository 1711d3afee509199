#pragma once
// Reads the statistics journal ("stats.dat") into a statistics summary. The
// journal is a 4-byte little-endian version (102) followed by 24-byte
// records to the end of the file: kind (int32), 4 bytes of padding, time
// (int64, seconds since 1970 UTC), value (uint64). The reader never changes
// the file; it reports whether a record could not be counted, so that the
// journal's agent can be asked to repair it.

#include "ServerAPI/ServerStatistics.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace statsjournal {

constexpr std::int32_t kVersion = 102;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kRecordSize = 24;

struct ReadResult {
	bool ok = false;
	// A record of an unknown kind or with a time that has no local date was
	// skipped.
	bool inconsistent = false;
	// Why the journal could not be read (empty when ok).
	std::wstring message;
};

// Counts every record of the journal at path into the summary, by the local
// weekday and month of each record's time (the process's time zone).
ReadResult readJournal(const std::wstring& path, CServerStatistics& statistics);

} // namespace statsjournal
