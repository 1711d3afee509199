#pragma once
// The built-in sink of file-operation actions: copy, move, delete, make
// and remove folders, zip and unzip on the server's own disks. Both paths
// of an action are filled from the event's variables through the one
// local-path helper (LocalActionPath.h) before anything is touched. It
// keeps no state, so both events agents may call it at once.

#include "shared/Events/EventSink.h"

#include <string>

class CFileOpEventTarget;

class CFileOpEventSink : public CEventSink {
public:
	explicit CFileOpEventSink(std::wstring sinkGuid = defaultGuid());

	std::wstring getActionText() const override { return L"Execute a file operation"; }
	std::wstring getSummaryText() const override { return L"Execute a file operation"; }
	std::string getIconName() const override { return "duplicate"; }
	EventSinkResult sendEvent(const CSystemEvent& event, EventTargetPtr target, const std::wstring& ruleName,
	                          const EventVariableList& ruleVariables, const EventSinkMap& sinks) override;

private:
	static std::wstring defaultGuid();
	// Runs the operation on the filled paths; the destination is updated to
	// where a copy or move wrote.
	static bool runOperation(const CFileOpEventTarget& action, const std::wstring& source, std::wstring& destination,
	                         std::wstring& reason);
};
