#include "shared/Events/EventVariable.h"

std::wstring getVariableTypeText(const CEventVariable& variable)
{
	switch (variable.valueType) {
	case eventvalue::kString:
		return L"String";
	case eventvalue::kBoolean:
		return L"Boolean";
	case eventvalue::kInteger:
		return L"Integer";
	case eventvalue::kDateTime:
		return L"Date and Time";
	case eventvalue::kDateFilterString:
		return L"Date Filter String";
	default:
		return std::wstring();
	}
}

bool findEventVariableValue(const std::wstring& variableName, const EventVariableList& definitions,
                            CEventVariable& found)
{
	for (const CEventVariable& definition : definitions) {
		if (definition.name == variableName) {
			found = definition;
			return true;
		}
	}
	return false;
}
