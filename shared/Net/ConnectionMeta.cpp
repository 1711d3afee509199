#include "shared/Net/ConnectionMeta.h"

#include "shared/Common/LogContextScope.h"

namespace {

// A non-empty value goes into the thread's mapped logging context (escaped);
// an empty one removes the key.
void mirror(const std::wstring& key, const std::wstring& value) {
	putLogContext(key, value);
}

} // namespace

void CConnectionMeta::setUser(const std::wstring& user) {
	m_user = user;
	mirror(kLogContextClientUser, m_user);
}

void CConnectionMeta::setSessionId(const std::wstring& id) {
	m_sessionId = id;
	mirror(kLogContextClientSession, m_sessionId);
}

void CConnectionMeta::setClientIp(const CIPAddress& address) {
	m_clientIp = address;
	mirror(kLogContextClientIp, m_clientIp.isEmpty() ? std::wstring() : m_clientIp.toString());
}

void CConnectionMeta::clear() {
	setSessionId(std::wstring());
	setUser(std::wstring());
	m_clientText.clear();
	for (std::wstring& text : m_userTexts)
		text.clear();
}

void CConnectionMeta::reset() {
	m_protocol = 0;
	m_clientPort = 0;
	m_connectionId = 0;
	m_tlsDescription.clear();
	m_commandState = 0;
	m_command.clear();
	clear();
}
