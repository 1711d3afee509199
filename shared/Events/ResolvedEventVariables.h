#pragma once
// An event's variables joined with a rule's definitions of them, and the
// "{{" name "}}" markers of texts filled from them.

#include "shared/Events/EventVariable.h"
#include "shared/Events/SystemEvent.h"

#include <optional>
#include <string>
#include <vector>

struct ResolvedEventVariable {
	bool operator==(const ResolvedEventVariable&) const = default;

	std::wstring name;
	std::wstring value;
	std::optional<CEventVariable> definition; // empty when the rule does not define the name
};

using ResolvedEventVariables = std::vector<ResolvedEventVariable>;

// Options of expandEventVariables: values of variables without the path
// flag are escaped for use in a file name.
inline constexpr std::int32_t kExpandEscapeFileNames = 2;

// One entry per event variable, in the event's order, with the first
// definition of exactly its name.
ResolvedEventVariables resolveEventVariables(const EventVariablePairs& variables,
                                             const EventVariableList& definitions);

// True when the text holds "{{".
bool hasVariableMarker(const std::wstring& text);

// Each variable's marker replaced by its value, variables in list order;
// markers of names no variable has stay.
std::wstring expandEventVariables(const std::wstring& text, const ResolvedEventVariables& variables,
                                  std::int32_t options);

// An empty list includes every name; a list of one empty entry none;
// otherwise an entry must equal the name.
bool isVariableIncluded(const std::vector<std::wstring>& included, const std::wstring& variableName);
