#pragma once
// The definition of one event variable that a rule type declares: short
// name, description, value type and flags.

#include <cstdint>
#include <string>
#include <vector>

// Value types of event variables; kSchedule only selects the schedule
// condition and no variable carries it.
namespace eventvalue {
inline constexpr std::int32_t kString = 0;
inline constexpr std::int32_t kBoolean = 1;
inline constexpr std::int32_t kInteger = 2;
inline constexpr std::int32_t kDateTime = 3;
inline constexpr std::int32_t kSchedule = 4;
inline constexpr std::int32_t kDateFilterString = 5;
} // namespace eventvalue

// Flags of event variables: a path value (file name, path or host name) is
// left as it is when values are made safe for file paths.
namespace eventvarflag {
inline constexpr std::int32_t kPlain = 1;
inline constexpr std::int32_t kPath = 2;
} // namespace eventvarflag

class CEventVariable {
public:
	CEventVariable() = default;
	CEventVariable(std::wstring variableName, std::wstring variableDescription, std::int32_t type,
	               std::int32_t variableFlags)
		: name(std::move(variableName)), description(std::move(variableDescription)), valueType(type),
		  flags(variableFlags)
	{
	}
	bool operator==(const CEventVariable&) const = default;

	std::wstring name;
	std::wstring description;
	std::int32_t valueType = eventvalue::kString;
	std::int32_t flags = eventvarflag::kPlain;
};

using EventVariableList = std::vector<CEventVariable>;

// "String", "Boolean", "Integer", "Date and Time", "Date Filter String";
// empty for any other value type.
std::wstring getVariableTypeText(const CEventVariable& variable);

// The first definition of exactly that name copied out; false (out left
// alone) when there is none.
bool findEventVariableValue(const std::wstring& variableName, const EventVariableList& definitions,
                            CEventVariable& found);
