#include "Server/Ftp/ListArguments.h"

namespace {

std::uint32_t optionOfLetter(wchar_t letter)
{
	switch (letter) {
	case L'A':
		return ListNoDots;
	case L'l':
	case L'L':
		return ListLong;
	case L'a':
		return ListAll;
	case L'd':
		return ListDirsOnly;
	case L's':
		return ListSizes;
	default:
		return 0;
	}
}

} // namespace

CListArguments parseListArguments(const std::wstring& argument)
{
	CListArguments parsed;
	if (argument.empty() || argument.front() != L'-') {
		parsed.path = argument;
		return parsed;
	}
	const std::size_t space = argument.find(L' ');
	const std::size_t lettersEnd = space == std::wstring::npos ? argument.size() : space;
	for (std::size_t i = 1; i < lettersEnd; ++i)
		parsed.options |= optionOfLetter(argument[i]);
	if (space != std::wstring::npos)
		parsed.path = argument.substr(space + 1);
	return parsed;
}

std::uint32_t forcedListOptions(DirectoryListType type, bool isUserRoot)
{
	std::uint32_t options = 0;
	if (type == ListTypeLIST)
		options |= ListLong;
	if (type == ListTypeNLST || type == ListTypeMLSD)
		options |= ListNoDots;
	if (isUserRoot)
		options |= ListNoDots;
	return options;
}
