#pragma once
// CListFormatter: the lines of LIST and NLST. The short form is the bare
// name; the long form is the Unix-style line
//
//   -rw-rw-rw-   1 user     group        1234 Jan  5 12:34 report.txt
//
// with the write rights from the read-only and system flags, the owner and
// group (real ones only when asked for), the size, the month and day, and
// the hour and minute for entries of the last half-year, else the year.

#include "Server/Ftp/DirectoryFormatter.h"

#include <cstddef>
#include <optional>
#include <string>

class CListFormatter : public IDirectoryFormatter
{
public:
	// A long line holds at most this many characters (UTF-16 units, the
	// unit clients count in) before its CR LF; longer lines are cut.
	static constexpr std::size_t kMaxLineLength = 1023;
	// The owner and group columns, and the longest owner or group name the
	// owner lookup returns.
	static constexpr std::size_t kOwnerColumn = 8;
	static constexpr std::size_t kGroupColumn = 5;
	static constexpr std::size_t kOwnerBufferSize = 64;

	std::optional<std::wstring> formatFileData(const CFileInfo& entry, unsigned long options,
		unsigned long permissions, bool useUtc, bool withOwner, const SYSTEMTIME& now) override;

	// The time column of an entry dated t in a listing made at now: "hh:mm"
	// when the entry is less than half a year old, else a space and the
	// year (five characters at most).
	static std::wstring formatTimeColumn(const SYSTEMTIME& t, const SYSTEMTIME& now);

private:
	std::optional<std::wstring> formatShort(const CFileInfo& entry, unsigned long options) const;
	std::optional<std::wstring> formatLong(const CFileInfo& entry, unsigned long options, bool useUtc,
		bool withOwner, const SYSTEMTIME& now) const;
};
