#include "Server/Ftp/MlsdFormatter.h"

#include "ServerAPI/FilePermissions.h"
#include "shared/File/FileInfo.h"
#include "shared/File/FileUtility.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::size_t kOwnerBufferSize = 64;
// "YYYYMMDDHHMMSS" with room for a five-digit year and the terminator.
constexpr std::size_t kFactTimeBuffer = 16;

bool has(std::uint32_t permissions, std::int32_t bit)
{
	return (permissions & static_cast<std::uint32_t>(bit)) != 0;
}

bool hiddenFromUser(const CFileInfo& entry, std::uint32_t permissions)
{
	return entry.hidden && !has(permissions, FilePermission::DisplayHidden);
}

void appendFact(std::wstring& facts, const wchar_t* name, const std::wstring& value)
{
	facts += name;
	facts += L'=';
	facts += value;
	facts += L';';
}

// The UTC time in the compact fact form; nothing when it has no calendar form.
std::optional<std::wstring> factTime(FileTime time)
{
	SYSTEMTIME fields;
	if (!platform::fileTimeToSystemTime(time, fields))
		return std::nullopt;
	std::array<wchar_t, kFactTimeBuffer> text{};
	std::swprintf(text.data(), text.size(), L"%u%02u%02u%02u%02u%02u", static_cast<unsigned>(fields.wYear),
		static_cast<unsigned>(fields.wMonth), static_cast<unsigned>(fields.wDay), static_cast<unsigned>(fields.wHour),
		static_cast<unsigned>(fields.wMinute), static_cast<unsigned>(fields.wSecond));
	return std::wstring(text.data());
}

// size, modify, create and perm: the facts MLSD and MLST share.
std::wstring commonFacts(const CFileInfo& entry, std::uint32_t permissions)
{
	std::wstring facts;
	appendFact(facts, L"size", std::to_wstring(entry.size));
	if (const auto modified = factTime(entry.lastWriteTime))
		appendFact(facts, L"modify", *modified);
	if (const auto created = factTime(entry.creationTime))
		appendFact(facts, L"create", *created);
	appendFact(facts, L"perm", buildPermFact(permissions, entry.type == CFileInfo::kTypeFolder));
	return facts;
}

std::wstring underscoreSpaces(std::wstring text)
{
	std::replace(text.begin(), text.end(), L' ', L'_');
	return text;
}

} // namespace

std::wstring buildPermFact(std::uint32_t permissions, bool isDirectory)
{
	using namespace FilePermission;
	std::wstring perm;
	if (isDirectory) {
		if (has(permissions, Upload) && has(permissions, RenameDir))
			perm += L'c';
		if (has(permissions, CreateDir))
			perm += L'm';
		if (has(permissions, DeleteDir))
			perm += L'p';
		perm += L"le";
		if (has(permissions, DeleteDir))
			perm += L'd';
		if (has(permissions, RenameDir))
			perm += L'f';
		return perm;
	}
	if (has(permissions, Upload) && has(permissions, DeleteFiles))
		perm += L'a';
	if (has(permissions, Upload))
		perm += L'w';
	if (has(permissions, Download))
		perm += L'r';
	if (has(permissions, DeleteFiles))
		perm += L'd';
	if (has(permissions, RenameFiles))
		perm += L'f';
	return perm;
}

std::optional<std::wstring> CMlsdFormatter::formatFileData(const CFileInfo& entry, unsigned long /*options*/,
	unsigned long permissions, bool /*useUtc*/, bool withOwner, const SYSTEMTIME& /*now*/)
{
	const auto mask = static_cast<std::uint32_t>(permissions);
	if (hiddenFromUser(entry, mask))
		return std::nullopt;
	std::wstring facts = commonFacts(entry, mask);
	if (entry.type != CFileInfo::kTypeFolder)
		appendFact(facts, L"type", L"file");
	else if (entry.name == L".")
		appendFact(facts, L"type", L"cdir");
	else if (entry.name == L"..")
		appendFact(facts, L"type", L"pdir");
	else
		appendFact(facts, L"type", L"dir");
	if (withOwner) {
		std::array<wchar_t, kOwnerBufferSize> owner{};
		std::array<wchar_t, kOwnerBufferSize> group{};
		if (CFileUtility::getFileOwner(entry.fullPath, owner.data(), owner.size(), group.data(), group.size())) {
			appendFact(facts, L"UNIX.owner", underscoreSpaces(owner.data()));
			appendFact(facts, L"UNIX.group", underscoreSpaces(group.data()));
		}
	}
	return facts + L' ' + entry.name + L"\r\n";
}

std::optional<std::wstring> formatMlstLine(const std::wstring& virtualPath, const CFileInfo& entry,
	std::uint32_t permissions)
{
	if (hiddenFromUser(entry, permissions))
		return std::nullopt;
	std::wstring facts = commonFacts(entry, permissions);
	appendFact(facts, L"type", entry.type == CFileInfo::kTypeFolder ? L"dir" : L"file");
	return L' ' + facts + L' ' + virtualPath + L"\r\n";
}
