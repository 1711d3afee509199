#pragma once

// One log line as the live log views and the administration API see it.

#include <cstdint>
#include <string>

// The level of a log line as one bit. 2 is not used.
enum LogMessageType : std::int32_t
{
	LOG_MESSAGE_TRACE = 1,
	LOG_MESSAGE_DEBUG = 4,
	LOG_MESSAGE_FATAL = 8,
	LOG_MESSAGE_ERROR = 16,
	LOG_MESSAGE_WARN = 32,
	LOG_MESSAGE_SYSTEM = 64,
	LOG_MESSAGE_COMMAND = 128,
	LOG_MESSAGE_CONNECT = 256,
	LOG_MESSAGE_REPLY = 512,
	LOG_MESSAGE_SUGGEST = 1024,
	LOG_MESSAGE_INFO = 2048, // INFO and any level not named above
};

class CLogMessage
{
public:
	// The source text of server-wide lines, and the session number that
	// stands for it.
	static constexpr const wchar_t* kServerSource = L"server";
	static constexpr std::int64_t kServerSessionNumber = -1;

	CLogMessage() = default;
	CLogMessage(std::wstring sourceId, std::wstring msg, std::int32_t type, std::int64_t time,
		std::uint64_t uniqueId, std::wstring ip, std::wstring user, std::wstring session);
	// The source text made from a session number (kServerSessionNumber gives
	// "server").
	CLogMessage(std::int64_t sessionNumber, std::wstring msg, std::int32_t type, std::int64_t time,
		std::uint64_t uniqueId, std::wstring ip, std::wstring user, std::wstring session);

	CLogMessage(const CLogMessage&) = default;
	CLogMessage& operator=(const CLogMessage&) = default;
	CLogMessage(CLogMessage&&) noexcept = default;
	CLogMessage& operator=(CLogMessage&&) noexcept = default;

	// True when the source text is empty or exactly "server".
	bool isServerMessage() const;

	// kServerSessionNumber for a server line, else the source text read as
	// an unsigned decimal number (0 when it holds none).
	std::int64_t getSessionNumber() const;

	// "server" for kServerSessionNumber, else the number in decimal.
	static std::wstring sourceIdForSession(std::int64_t sessionNumber);

	std::wstring sourceId;  // "server" or the session number in decimal
	std::wstring msg;       // the rendered message
	std::int32_t type = 0;  // a LogMessageType bit
	std::int64_t time = 0;  // microseconds since 1970-01-01 00:00 UTC
	std::uint64_t uniqueId = 0; // process-wide sequence number
	std::wstring ip;        // mapped context "client.ip"
	std::wstring user;      // mapped context "client.user"
	std::wstring session;   // mapped context "client.session"
};
