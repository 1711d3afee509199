#pragma once
// Where a system event came from, as the event rules read it: one text.
// The address and text kinds live here; the session kind has its own file.

#include "shared/Net/IPAddress.h"

#include <string>

class CEventSource {
public:
	virtual ~CEventSource() = default;
	virtual std::wstring getText() const = 0;
};

// A user name, a folder or a task name (empty for scheduled events).
class CStringSource : public CEventSource {
public:
	explicit CStringSource(std::wstring sourceText);

	std::wstring getText() const override { return text; }

	std::wstring text;
};

// A client address; an empty address reads "0.0.0.0".
class CIpSource : public CEventSource {
public:
	explicit CIpSource(CIPAddress sourceAddress);

	std::wstring getText() const override;

	CIPAddress address;
};
