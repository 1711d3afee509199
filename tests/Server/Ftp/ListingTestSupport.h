#pragma once

// Listing entries and clock values for the listing formatter tests.

#include "platform/SystemTime.h"
#include "shared/File/FileInfo.h"

#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace listingtest {

// Every right a directory entry can give.
inline constexpr std::uint32_t kAllRights = 0xFFFF;

inline SYSTEMTIME calendar(unsigned year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
	unsigned second = 0)
{
	SYSTEMTIME fields;
	fields.wYear = static_cast<WORD>(year);
	fields.wMonth = static_cast<WORD>(month);
	fields.wDay = static_cast<WORD>(day);
	fields.wHour = static_cast<WORD>(hour);
	fields.wMinute = static_cast<WORD>(minute);
	fields.wSecond = static_cast<WORD>(second);
	return fields;
}

inline FileTime fileTime(const SYSTEMTIME& fields)
{
	FileTime ticks = 0;
	EXPECT_TRUE(platform::systemTimeToFileTime(fields, ticks));
	return ticks;
}

inline CFileInfo fileEntry(const std::wstring& name, std::uint64_t size, const SYSTEMTIME& written)
{
	CFileInfo entry;
	entry.setFullPath(L"/srv/data/" + name);
	entry.type = CFileInfo::kTypeFile;
	entry.size = size;
	entry.lastWriteTime = fileTime(written);
	entry.creationTime = entry.lastWriteTime;
	return entry;
}

inline CFileInfo directoryEntry(const std::wstring& name, const SYSTEMTIME& written)
{
	CFileInfo entry = fileEntry(name, 0, written);
	entry.type = CFileInfo::kTypeFolder;
	return entry;
}

// The names of the user and primary group the test runs as, the way the
// system reports them; nothing when either cannot be looked up.
inline std::optional<std::pair<std::wstring, std::wstring>> processOwnerAndGroup()
{
	const passwd* user = ::getpwuid(::geteuid());
	const group* primary = ::getgrgid(::getegid());
	if (user == nullptr || primary == nullptr)
		return std::nullopt;
	return std::make_pair(convert::Utf8ToWide(user->pw_name), convert::Utf8ToWide(primary->gr_name));
}

// The "now" of the formatter tests.
inline const SYSTEMTIME kNow = calendar(2024, 7, 15, 10, 0);

} // namespace listingtest
