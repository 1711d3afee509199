#pragma once
// The line formats of the FTP directory listings. A listing asks one
// formatter for the line of every entry it may show: the Unix-style long
// line or the bare name (LIST, NLST) or the machine-readable fact line
// (MLSD). A formatter lives for one listing and is used by one thread.

#include "Server/Ftp/MlstFacts.h"
#include "platform/SystemTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CFileInfo;

// Which listing a data-connection listing produces.
enum DirectoryListType : std::int32_t
{
	ListTypeLIST = 0,
	ListTypeNLST = 1,
	ListTypeMLSD = 2,
};

// The listing options handed to the formatter with every entry.
enum ListOption : std::uint32_t
{
	ListLong = 0x01,     // long Unix-style line instead of the bare name
	ListNoDots = 0x02,   // "." and ".." are left out of LIST and NLST output
	ListAll = 0x04,      // accepted, no effect
	ListDirsOnly = 0x08, // LIST and NLST show directories only
	ListSizes = 0x20,    // accepted, no effect
};

class IDirectoryFormatter
{
public:
	virtual ~IDirectoryFormatter() = default;

	// The complete line of the entry, ending in CR LF, or nothing when the
	// entry is not listed. permissions is the mask of the listed directory;
	// now is the current UTC time, taken once per listing.
	virtual std::optional<std::wstring> formatFileData(const CFileInfo& entry, unsigned long options,
		unsigned long permissions, bool useUtc, bool withOwner, const SYSTEMTIME& now) = 0;
};

// A new formatter for the listing type; none for an unknown type. MLSD
// writes the facts of mlstFacts (mlstfacts::Fact bits, all by default).
std::unique_ptr<IDirectoryFormatter> createDirectoryFormatter(DirectoryListType type,
	std::uint32_t mlstFacts = mlstfacts::kAllFacts);
