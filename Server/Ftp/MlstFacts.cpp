#include "Server/Ftp/MlstFacts.h"

#include "Server/Ftp/FtpReplies.h"
#include "shared/Common/StringUtil.h"

#include <array>

namespace mlstfacts {

namespace {

struct FactName
{
	Fact fact;
	const wchar_t* announced; // in FEAT and the OPTS MLST reply
	const wchar_t* written;   // on a listing line
};

// In the order of a listing line: type first, so that clients which try a
// Unix listing parser before the fact parser never mistake a line for one.
constexpr std::array<FactName, 7> kFacts{{
	{Type, L"Type", L"type"},
	{Size, L"Size", L"size"},
	{Modify, L"Modify", L"modify"},
	{Create, L"Create", L"create"},
	{Perm, L"Perm", L"perm"},
	{UnixOwner, L"UNIX.owner", L"UNIX.owner"},
	{UnixGroup, L"UNIX.group", L"UNIX.group"},
}};

} // namespace

std::uint32_t supportedFacts(bool withOwner)
{
	return withOwner ? kAllFacts : kAllFacts & ~static_cast<std::uint32_t>(UnixOwner | UnixGroup);
}

const wchar_t* lineName(Fact fact)
{
	for (const FactName& name : kFacts) {
		if (name.fact == fact)
			return name.written;
	}
	return L"";
}

std::wstring featLine(std::uint32_t supported, std::uint32_t selected)
{
	std::wstring line = ftpreply::site::kFeatMlstPrefix;
	for (const FactName& name : kFacts) {
		if ((supported & name.fact) == 0)
			continue;
		line += name.announced;
		if ((selected & name.fact) != 0)
			line += L'*';
		line += L';';
	}
	return line + L"\r\n";
}

std::uint32_t parseFactList(std::wstring_view list, std::uint32_t supported)
{
	std::uint32_t selected = 0;
	while (!list.empty()) {
		const std::size_t end = list.find(L';');
		const std::wstring_view requested = list.substr(0, end);
		for (const FactName& name : kFacts) {
			if (!requested.empty() && equalsIgnoreCase(requested, name.announced))
				selected |= name.fact;
		}
		list.remove_prefix(end == std::wstring_view::npos ? list.size() : end + 1);
	}
	return selected & supported;
}

std::wstring optsReply(std::uint32_t selected)
{
	std::wstring reply = ftpreply::kMlstOptsPrefix;
	const wchar_t* separator = L" ";
	for (const FactName& name : kFacts) {
		if ((selected & name.fact) == 0)
			continue;
		reply += separator;
		reply += name.announced;
		reply += L';';
		separator = L"";
	}
	return reply + L"\r\n";
}

} // namespace mlstfacts
