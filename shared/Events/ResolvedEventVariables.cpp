#include "shared/Events/ResolvedEventVariables.h"

#include "shared/File/FileNameEscape.h"

#include <algorithm>

ResolvedEventVariables resolveEventVariables(const EventVariablePairs& variables,
                                             const EventVariableList& definitions)
{
	ResolvedEventVariables resolved;
	resolved.reserve(variables.size());
	for (const EventVariablePair& variable : variables) {
		ResolvedEventVariable entry{variable.first, variable.second, std::nullopt};
		CEventVariable definition;
		if (findEventVariableValue(variable.first, definitions, definition))
			entry.definition = std::move(definition);
		resolved.push_back(std::move(entry));
	}
	return resolved;
}

bool hasVariableMarker(const std::wstring& text)
{
	return text.find(L"{{") != std::wstring::npos;
}

namespace {

std::wstring replacementFor(const ResolvedEventVariable& variable, std::int32_t options)
{
	std::wstring value = variable.value;
	const std::int32_t flags = variable.definition ? variable.definition->flags : eventvarflag::kPlain;
	if ((options & kExpandEscapeFileNames) != 0 && (flags & eventvarflag::kPath) == 0)
		escapeFileNameChars(value);
	return value;
}

} // namespace

std::wstring expandEventVariables(const std::wstring& text, const ResolvedEventVariables& variables,
                                  std::int32_t options)
{
	std::wstring result = text;
	if (!hasVariableMarker(text))
		return result;
	for (const ResolvedEventVariable& variable : variables) {
		const std::wstring marker = L"{{" + variable.name + L"}}";
		if (result.find(marker) == std::wstring::npos)
			continue;
		const std::wstring replacement = replacementFor(variable, options);
		for (std::size_t at = result.find(marker); at != std::wstring::npos;
		     at = result.find(marker, at + replacement.size()))
			result.replace(at, marker.size(), replacement);
	}
	return result;
}

bool isVariableIncluded(const std::vector<std::wstring>& included, const std::wstring& variableName)
{
	if (included.empty())
		return true;
	if (included.size() == 1 && included.front().empty())
		return false;
	return std::find(included.begin(), included.end(), variableName) != included.end();
}
