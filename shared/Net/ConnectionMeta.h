#pragma once
// What the server knows about one client connection: its number, the user,
// the addresses and port, the session id, the current command and its
// state, the protocol and the TLS description.
//
// A plain value without a lock of its own: the session that owns it guards
// it with its reader/writer lock and hands copies to other threads. The
// user, the client address and the session id are also put into the
// logging context of the thread that sets them ("client.user", "client.ip",
// "client.session"), so the setters run on the session's own thread.

#include "shared/Net/IPAddress.h"

#include <array>
#include <cstdint>
#include <string>

class CConnectionMeta
{
public:
	// The state value of a command that has been answered.
	static constexpr std::int32_t kCommandComplete = 2;

	// Which of the logged-in user's working texts.
	enum UserText
	{
		AuthenticationSourceId, // also shown in the connected-user list
		GroupName,
		FirstName,
		LastName,
		EmailAddress,
		MobileNumber,
		UserTextCount
	};

	CConnectionMeta() = default;

	// Stores the user; a non-empty name goes into the logging context, an
	// empty one removes it from there.
	void setUser(const std::wstring& user);
	// The same for the session id.
	void setSessionId(const std::wstring& id);
	// The same for the client address (its text).
	void setClientIp(const CIPAddress& address);

	// Removes the session id and the user (with their logging context keys)
	// and empties the client text and the user's working texts.
	void clear();
	// For reuse of the connection object: protocol, client port, connection
	// id, TLS description, command and its state back to nothing, then
	// clear(). The addresses, the flags and the share id stay.
	void reset();

	std::uint32_t getConnectionId() const { return m_connectionId; }
	void setConnectionId(std::uint32_t id) { m_connectionId = id; }
	const std::wstring& getUser() const { return m_user; }
	const CIPAddress& getClientIp() const { return m_clientIp; }
	const CIPAddress& getLocalIp() const { return m_localIp; }
	void setLocalIp(const CIPAddress& address) { m_localIp = address; }
	std::uint32_t getClientPort() const { return m_clientPort; }
	void setClientPort(std::uint32_t port) { m_clientPort = port; }
	const std::wstring& getSessionId() const { return m_sessionId; }
	const std::wstring& getCommand() const { return m_command; }
	void setCommand(const std::wstring& command) { m_command = command; }
	std::int32_t getCommandState() const { return m_commandState; }
	void setCommandState(std::int32_t state) { m_commandState = state; }
	bool isCommandComplete() const { return m_commandState == kCommandComplete; }
	const std::wstring& getClientText() const { return m_clientText; }
	void setClientText(const std::wstring& text) { m_clientText = text; }
	const std::wstring& getUserText(UserText which) const { return m_userTexts.at(which); }
	void setUserText(UserText which, const std::wstring& text) { m_userTexts.at(which) = text; }
	std::uint32_t getProtocol() const { return m_protocol; }
	void setProtocol(std::uint32_t listenerType) { m_protocol = listenerType; }
	const std::wstring& getTlsDescription() const { return m_tlsDescription; }
	void setTlsDescription(const std::wstring& description) { m_tlsDescription = description; }
	bool isPublicShare() const { return m_publicShare != 0; }
	void setPublicShare(bool on) { m_publicShare = on ? 1 : 0; }
	bool isWebSession() const { return m_webSession != 0; }
	void setWebSession(bool on) { m_webSession = on ? 1 : 0; }
	const std::wstring& getShareId() const { return m_shareId; }
	void setShareId(const std::wstring& id) { m_shareId = id; }

private:
	std::uint32_t m_connectionId = 0;
	std::wstring m_user;
	CIPAddress m_clientIp;
	CIPAddress m_localIp;
	std::uint32_t m_clientPort = 0;
	std::wstring m_sessionId;
	std::wstring m_command;
	std::int32_t m_commandState = 0;
	std::wstring m_clientText;
	std::array<std::wstring, UserTextCount> m_userTexts;
	std::uint32_t m_protocol = 0; // listener type bit
	std::wstring m_tlsDescription;
	std::uint8_t m_publicShare = 0;
	std::uint8_t m_webSession = 0;
	std::wstring m_shareId;
};
