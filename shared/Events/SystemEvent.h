#pragma once
// One thing that happened in the server, as the event rules see it: its
// name, where it came from, its type, when it happened and the variables
// that describe it. Built by one thread, handed on as a shared pointer and
// only read from then on; an empty pointer is an events agent's stop
// message.

#include "shared/Events/EventSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One variable of an event: its short name ("T", "ID", "LFN" ...) and value.
using EventVariablePair = std::pair<std::wstring, std::wstring>;
using EventVariablePairs = std::vector<EventVariablePair>;

class CSystemEvent {
public:
	// Starts the variables with ("T", the time in decimal).
	CSystemEvent(std::wstring eventName, std::unique_ptr<CEventSource> eventSource, std::int32_t type,
	             std::int64_t eventTime);
	virtual ~CSystemEvent() = default;
	CSystemEvent(const CSystemEvent&) = delete;
	CSystemEvent& operator=(const CSystemEvent&) = delete;

	// Appended at the end; a second pair of the same name is kept too.
	void addVariable(EventVariablePair variable);
	void addVariables(const EventVariablePairs& more);

	virtual std::wstring getName() const { return name; }
	// "Event '" name "'".
	virtual std::wstring getDescription() const;
	// The plain-text message: header, type, source and local time lines.
	virtual std::wstring getMessageText() const;

	// The value of the first variable of exactly that name; empty when none.
	std::wstring firstVariableValue(const std::wstring& variableName) const;

	const std::wstring name;
	const std::unique_ptr<CEventSource> source; // never null
	const std::int32_t eventType;
	const std::int64_t time; // seconds since 1970, UTC
	EventVariablePairs variables;
};

using SystemEventPtr = std::shared_ptr<CSystemEvent>;
using SystemEventList = std::vector<SystemEventPtr>;

// Event type ids; a rule answers the events of its own type.
namespace eventtype {
inline constexpr std::int32_t kFileTransfer = 1;
inline constexpr std::int32_t kIpBlocked = 2;
inline constexpr std::int32_t kUserBlocked = 3;
inline constexpr std::int32_t kUserDisabled = 4;
inline constexpr std::int32_t kNewAccountRequest = 5;
inline constexpr std::int32_t kLogin = 6;
inline constexpr std::int32_t kLogoff = 7;
inline constexpr std::int32_t kFileDeleted = 8;
inline constexpr std::int32_t kDirectoryCreated = 9;
inline constexpr std::int32_t kFileOperation = 10;
inline constexpr std::int32_t kUpgradeAvailable = 11;
inline constexpr std::int32_t kTimer = 12;
inline constexpr std::int32_t kPublicFileShared = 13;
inline constexpr std::int32_t kPublicFileTransfer = 14;
inline constexpr std::int32_t kServerSynchronization = 15;
inline constexpr std::int32_t kPasswordExpiring = 16;
inline constexpr std::int32_t kFileScanned = 17;
inline constexpr std::int32_t kFirst = kFileTransfer;
inline constexpr std::int32_t kLast = kFileScanned;
} // namespace eventtype
