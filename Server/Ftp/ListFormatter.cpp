#include "Server/Ftp/ListFormatter.h"

#include "Server/Ftp/FtpLog.h"
#include "ServerAPI/FilePermissions.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileInfo.h"
#include "shared/File/FileUtility.h"

#include <array>
#include <cstdio>
#include <tuple>
#include <utility>

namespace {

constexpr std::array<const wchar_t*, 12> kMonthNames{
	L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun", L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

constexpr wchar_t kDefaultOwner[] = L"user";
constexpr wchar_t kDefaultGroup[] = L"group";
constexpr wchar_t kLineEnd[] = L"\r\n";
// Width of the size column and the buffer of the time column.
constexpr std::size_t kSizeColumn = 11;
constexpr std::size_t kTimeColumnBuffer = 6;
// Room for any formatted field of the time column.
constexpr std::size_t kFormatBuffer = 16;
// An entry is recent while its age in years is below this.
constexpr double kRecentYears = 0.5;

bool isDots(const std::wstring& name)
{
	return name == L"." || name == L"..";
}

// The text cut to the width, then padded with spaces to it.
std::wstring fitLeft(const std::wstring& text, std::size_t width)
{
	std::wstring column = text.substr(0, width);
	column.resize(width, L' ');
	return column;
}

// The text right-aligned in the width; never cut.
std::wstring padRight(const std::wstring& text, std::size_t width)
{
	return text.size() >= width ? text : std::wstring(width - text.size(), L' ') + text;
}

// Cuts the line to the limit counted in UTF-16 units, never inside a pair.
void cutToUtf16Units(std::wstring& line, std::size_t limit)
{
	std::size_t units = 0;
	for (std::size_t i = 0; i < line.size(); ++i) {
		const std::size_t width = static_cast<std::uint32_t>(line[i]) > 0xFFFF ? 2 : 1;
		if (units + width > limit) {
			line.resize(i);
			return;
		}
		units += width;
	}
}

// The entry's owner and group names; both empty when the lookup fails.
std::pair<std::wstring, std::wstring> lookUpOwner(const std::wstring& path)
{
	std::array<wchar_t, CListFormatter::kOwnerBufferSize> owner{};
	std::array<wchar_t, CListFormatter::kOwnerBufferSize> group{};
	if (!CFileUtility::getFileOwner(path, owner.data(), owner.size(), group.data(), group.size()))
		return {};
	return {owner.data(), group.data()};
}

} // namespace

std::wstring CListFormatter::formatTimeColumn(const SYSTEMTIME& t, const SYSTEMTIME& now)
{
	const double age = static_cast<double>(now.wYear - t.wYear) + static_cast<double>(now.wMonth - t.wMonth) / 12.0
		+ static_cast<double>(now.wDay - t.wDay) / 365.0;
	std::array<wchar_t, kFormatBuffer> column{};
	if (age >= 0.0 && age < kRecentYears)
		std::swprintf(column.data(), column.size(), L"%02u:%02u", static_cast<unsigned>(t.wHour),
			static_cast<unsigned>(t.wMinute));
	else
		std::swprintf(column.data(), column.size(), L" %u", static_cast<unsigned>(t.wYear));
	// The column keeps what fits its buffer, terminator included.
	return std::wstring(column.data()).substr(0, kTimeColumnBuffer - 1);
}

std::optional<std::wstring> CListFormatter::formatFileData(const CFileInfo& entry, unsigned long options,
	unsigned long permissions, bool useUtc, bool withOwner, const SYSTEMTIME& now)
{
	if (entry.hidden && (permissions & FilePermission::DisplayHidden) == 0)
		return std::nullopt;
	if ((options & ListLong) == 0)
		return formatShort(entry, options);
	return formatLong(entry, options, useUtc, withOwner, now);
}

std::optional<std::wstring> CListFormatter::formatShort(const CFileInfo& entry, unsigned long options) const
{
	const bool directory = entry.type == CFileInfo::kTypeFolder;
	if ((options & ListDirsOnly) != 0) {
		if (!directory)
			return std::nullopt;
		if ((options & ListNoDots) != 0 && isDots(entry.name))
			return std::nullopt;
	} else if ((options & ListNoDots) != 0 && isDots(entry.name)) {
		return std::nullopt;
	}
	return entry.name + kLineEnd;
}

std::optional<std::wstring> CListFormatter::formatLong(const CFileInfo& entry, unsigned long options, bool useUtc,
	bool withOwner, const SYSTEMTIME& now) const
{
	const wchar_t write = (entry.readOnly || entry.system) ? L'-' : L'w';

	SYSTEMTIME written;
	if (!platform::fileTimeToSystemTime(entry.lastWriteTime, written)) {
		XLOG_ERROR(ftpLogger(), L"FileTimeToSystemTime error sending a directory content: " << getLastErrorText());
		return std::wstring(kLineEnd);
	}
	if (!useUtc) {
		SYSTEMTIME local;
		if (platform::systemTimeToTzSpecificLocalTime(written, local))
			written = local;
	}

	std::wstring owner = kDefaultOwner;
	std::wstring group = kDefaultGroup;
	if (withOwner)
		std::tie(owner, group) = lookUpOwner(entry.fullPath);

	const std::wstring timeColumn = formatTimeColumn(written, now);

	const bool directory = entry.type == CFileInfo::kTypeFolder;
	if (directory && (options & ListNoDots) != 0 && isDots(entry.name))
		return std::nullopt;
	if (!directory && (options & ListDirsOnly) != 0)
		return std::nullopt;
	if (written.wMonth < 1 || static_cast<std::size_t>(written.wMonth) > kMonthNames.size())
		return std::nullopt;

	// Type letter and rights: rw- for files, rwx for directories, with the
	// write right taken away from read-only and system entries.
	const wchar_t execute = directory ? L'x' : L'-';
	std::wstring line;
	line += directory ? L'd' : L'-';
	for (int i = 0; i < 3; ++i) {
		line += L'r';
		line += write;
		line += execute;
	}
	line += L"   1 ";
	line += fitLeft(owner, kOwnerColumn);
	line += L' ';
	line += fitLeft(group, kGroupColumn);
	line += L' ';
	line += padRight(std::to_wstring(entry.size), kSizeColumn);
	line += L' ';
	line += kMonthNames[written.wMonth - 1];
	line += L' ';
	line += padRight(std::to_wstring(written.wDay), 2);
	line += L' ';
	line += timeColumn;
	line += L' ';
	line += entry.name;
	cutToUtf16Units(line, kMaxLineLength);
	return line + kLineEnd;
}
