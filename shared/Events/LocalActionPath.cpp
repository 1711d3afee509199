#include "shared/Events/LocalActionPath.h"

#include "shared/File/FileNameEscape.h"

#include <algorithm>
#include <vector>

namespace {

constexpr wchar_t kMarkerOpen[] = L"{{";

// The folder part of the text before its first marker ("" when the text
// begins with one or has no separator before it; the whole text when it
// has no marker).
std::wstring fixedFolderOf(const std::wstring& text)
{
	const std::size_t marker = text.find(kMarkerOpen);
	if (marker == std::wstring::npos)
		return text;
	const std::size_t slash = text.rfind(L'/', marker);
	return slash == std::wstring::npos ? std::wstring() : text.substr(0, slash + 1);
}

// Path values keep their folders but take no "." or ".." step.
ResolvedEventVariables withPathStepsEscaped(ResolvedEventVariables variables)
{
	for (ResolvedEventVariable& variable : variables) {
		const bool isPath = variable.definition && (variable.definition->flags & eventvarflag::kPath) != 0;
		if (!isPath)
			continue;
		std::wstring escaped;
		std::size_t start = 0;
		while (start <= variable.value.size()) {
			const std::size_t slash = variable.value.find(L'/', start);
			const std::size_t end = slash == std::wstring::npos ? variable.value.size() : slash;
			std::wstring part = variable.value.substr(start, end - start);
			if (!part.empty() && part.find_first_not_of(L'.') == std::wstring::npos)
				escapeRelativePathPattern(part);
			escaped += part;
			if (slash == std::wstring::npos)
				break;
			escaped += L'/';
			start = slash + 1;
		}
		variable.value = escaped;
	}
	return variables;
}

// Lexical normal form: runs of '/' as one, "." dropped, ".." removes the
// name before it. False when ".." climbs above the start.
bool normalisePath(const std::wstring& path, std::wstring& normal)
{
	const bool absolute = !path.empty() && path.front() == L'/';
	std::vector<std::wstring> names;
	std::size_t start = 0;
	while (start <= path.size()) {
		const std::size_t slash = path.find(L'/', start);
		const std::size_t end = slash == std::wstring::npos ? path.size() : slash;
		const std::wstring name = path.substr(start, end - start);
		if (name == L"..") {
			if (names.empty())
				return false;
			names.pop_back();
		} else if (!name.empty() && name != L".") {
			names.push_back(name);
		}
		if (slash == std::wstring::npos)
			break;
		start = slash + 1;
	}
	normal = absolute ? L"/" : L"";
	for (std::size_t i = 0; i < names.size(); ++i) {
		if (i > 0)
			normal += L'/';
		normal += names[i];
	}
	return true;
}

// Whether the path is the folder itself or lies below it.
bool liesUnder(const std::wstring& path, const std::wstring& folder)
{
	if (folder.empty() || folder == L"/")
		return folder.empty() || path.starts_with(L'/');
	return path == folder || (path.starts_with(folder) && path[folder.size()] == L'/');
}

} // namespace

LocalActionPath expandLocalActionPath(const std::wstring& text, const ResolvedEventVariables& variables)
{
	LocalActionPath result;
	std::wstring pattern = text;
	std::replace(pattern.begin(), pattern.end(), L'\\', L'/');

	const std::wstring expanded =
		expandEventVariables(pattern, withPathStepsEscaped(variables), kExpandEscapeFileNames);
	if (expanded.find(L'\0') != std::wstring::npos) {
		result.reason = L"the path '" + pattern + L"' filled from the event holds a NUL character";
		return result;
	}
	std::wstring folder;
	if (!normalisePath(expanded, result.path) || !normalisePath(fixedFolderOf(pattern), folder) ||
	    !liesUnder(result.path, folder)) {
		result.path.clear();
		result.reason = L"the path '" + pattern + L"' filled from the event leads outside '" +
		                fixedFolderOf(pattern) + L"'";
		return result;
	}
	result.ok = true;
	return result;
}
