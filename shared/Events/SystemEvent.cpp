#include "shared/Events/SystemEvent.h"

#include "shared/Common/TimeValue.h"

#include <stdexcept>

CSystemEvent::CSystemEvent(std::wstring eventName, std::unique_ptr<CEventSource> eventSource, std::int32_t type,
                           std::int64_t eventTime)
	: name(std::move(eventName)), source(std::move(eventSource)), eventType(type), time(eventTime)
{
	if (!source)
		throw std::invalid_argument("a system event needs a source");
	variables.emplace_back(L"T", std::to_wstring(time));
}

void CSystemEvent::addVariable(EventVariablePair variable)
{
	variables.push_back(std::move(variable));
}

void CSystemEvent::addVariables(const EventVariablePairs& more)
{
	variables.insert(variables.end(), more.begin(), more.end());
}

std::wstring CSystemEvent::getDescription() const
{
	return L"Event '" + name + L"'";
}

std::wstring CSystemEvent::getMessageText() const
{
	std::wstring text = L"Event Message\n\n";
	text += L"Type: " + name + L"\n";
	text += L"Source: " + source->getText() + L"\n";
	text += L"Time: " + formatDateTimeForLocale(time, false) + L"\n";
	return text;
}

std::wstring CSystemEvent::firstVariableValue(const std::wstring& variableName) const
{
	for (const EventVariablePair& variable : variables)
		if (variable.first == variableName)
			return variable.second;
	return std::wstring();
}
