#include "shared/Events/EventSink.h"

std::wstring CEventSink::getTargetDescription(EventTargetPtr target, EventSinkMap /*sinks*/) const
{
	return getActionText() + L" " + (target ? target->getDescription() : std::wstring());
}

bool CEventSink::operator==(const CEventSink& other) const
{
	return this == &other || (guid == other.guid && name == other.name && label == other.label);
}

std::wstring CEventSink::labelPrefix() const
{
	return label.empty() ? std::wstring() : label + L": ";
}
