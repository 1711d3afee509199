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

// Collects the selected facts of one line as name=value; in the order of
// their calls.
class FactWriter
{
public:
	explicit FactWriter(std::uint32_t selected) : m_selected(selected) {}

	void add(mlstfacts::Fact fact, const std::wstring& value)
	{
		if ((m_selected & fact) == 0)
			return;
		m_facts += mlstfacts::lineName(fact);
		m_facts += L'=';
		m_facts += value;
		m_facts += L';';
	}
	bool wants(mlstfacts::Fact fact) const { return (m_selected & fact) != 0; }
	const std::wstring& text() const { return m_facts; }

private:
	std::uint32_t m_selected;
	std::wstring m_facts;
};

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

// size, modify, create and perm: the facts MLSD and MLST share, after type.
void addCommonFacts(FactWriter& facts, const CFileInfo& entry, std::uint32_t permissions)
{
	facts.add(mlstfacts::Size, std::to_wstring(entry.size));
	if (const auto modified = facts.wants(mlstfacts::Modify) ? factTime(entry.lastWriteTime) : std::nullopt)
		facts.add(mlstfacts::Modify, *modified);
	if (const auto created = facts.wants(mlstfacts::Create) ? factTime(entry.creationTime) : std::nullopt)
		facts.add(mlstfacts::Create, *created);
	if (facts.wants(mlstfacts::Perm))
		facts.add(mlstfacts::Perm, buildPermFact(permissions, entry.type == CFileInfo::kTypeFolder));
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
	FactWriter facts(m_facts);
	if (entry.type != CFileInfo::kTypeFolder)
		facts.add(mlstfacts::Type, L"file");
	else if (entry.name == L".")
		facts.add(mlstfacts::Type, L"cdir");
	else if (entry.name == L"..")
		facts.add(mlstfacts::Type, L"pdir");
	else
		facts.add(mlstfacts::Type, L"dir");
	addCommonFacts(facts, entry, mask);
	if (withOwner && (facts.wants(mlstfacts::UnixOwner) || facts.wants(mlstfacts::UnixGroup))) {
		std::array<wchar_t, kOwnerBufferSize> owner{};
		std::array<wchar_t, kOwnerBufferSize> group{};
		if (CFileUtility::getFileOwner(entry.fullPath, owner.data(), owner.size(), group.data(), group.size())) {
			facts.add(mlstfacts::UnixOwner, underscoreSpaces(owner.data()));
			facts.add(mlstfacts::UnixGroup, underscoreSpaces(group.data()));
		}
	}
	return facts.text() + L' ' + entry.name + L"\r\n";
}

std::optional<std::wstring> formatMlstLine(const std::wstring& virtualPath, const CFileInfo& entry,
	std::uint32_t permissions, std::uint32_t facts)
{
	if (hiddenFromUser(entry, permissions))
		return std::nullopt;
	FactWriter line(facts);
	line.add(mlstfacts::Type, entry.type == CFileInfo::kTypeFolder ? L"dir" : L"file");
	addCommonFacts(line, entry, permissions);
	return L' ' + line.text() + L' ' + virtualPath + L"\r\n";
}
