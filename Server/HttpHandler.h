#pragma once
// The handler of web-client listeners (HTTP and HTTPS): owns the
// listener's web-client session manager, keeps the web settings record and
// the listener's options in single-value buffers, opens a
// CHttpUserConnection for every accepted socket, and reports the end of
// web-client sessions that expired or whose account went away.

#include "Server/HttpSessionManager.h"
#include "Server/HttpSettings.h"
#include "shared/Net/ServiceHandler.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CConfig;
class IClientServices;

class CHttpHandler : public CQuillmarServiceHandler, public std::enable_shared_from_this<CHttpHandler>
{
public:
	static constexpr wchar_t kInactivityReason[] = L"' has expired due to inactivity";
	static constexpr wchar_t kAccountReason[] = L"' has expired due to account being deleted/disabled";

	CHttpHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort,
		std::wstring firstText, std::wstring secondText, bool secure, IServerNetServices& services,
		IClientServices* clientServices);

	void updateSettings(const CConfig& configuration) override;
	void updateListenerOptions(const CInterfaceOpts& options) override;
	int open(SOCKET socket, std::uint64_t context) override;
	// Sweeps the sessions expired by inactivity on the thread pool.
	void scheduleCleanup() override;

	// Reports and logs the end of each listed session that is logged in.
	static void sessionRemovalTaskImpl(CHttpHandler& handler, const std::vector<std::shared_ptr<CHttpSession>>& sessions,
		const std::wstring& reason);
	// The sessions of an account that was logged off, deleted or disabled.
	void removeAccountSessions(const std::wstring& userName, const std::wstring& authenticationSourceId);
	// The sweep itself, on the calling thread.
	void sweepExpiredSessions(std::int64_t now);

	CHttpSessionManager& getSessionManager() { return m_sessions; }
	CHttpSettings getSettings();
	bool isSecure() const { return m_secure; }

private:
	IClientServices* m_clientServices; // not owned; may be null
	CHttpSessionManager m_sessions;
	Concurrency::overwrite_buffer<CHttpSettings> m_settings;
	Concurrency::overwrite_buffer<CInterfaceOpts> m_options;
	const bool m_secure;
	std::atomic<bool> m_noExclusiveWriteLock{false};
};

// The web-client members of the settings that come from listener options.
void applyListenerOptions(CHttpSettings& settings, const CInterfaceOpts& options);
