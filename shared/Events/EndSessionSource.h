#pragma once
// The source of the "User Logged In" and "User Logged Off" events: the
// session's id and its user name; the events read the user name.

#include "shared/Events/EventSource.h"

#include <string>

class CEndSessionSource : public CEventSource {
public:
	// The source text (the user name) first, then its companion (the
	// session id).
	CEndSessionSource(std::wstring userName, std::wstring sessionId);

	std::wstring getText() const override { return userName; }

	std::wstring sessionId;
	std::wstring userName;
};
