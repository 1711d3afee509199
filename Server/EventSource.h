#pragma once
// Where a system event came from, as the event rules read it: one text.

#include <string>

class CEventSource {
public:
	virtual ~CEventSource() = default;
	virtual std::wstring getText() const = 0;
};
