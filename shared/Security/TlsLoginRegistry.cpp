#include "shared/Security/TlsLoginRegistry.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace tlsbinding {

namespace {

struct Connection
{
	std::string address;
	std::string account; // empty while nobody is logged in
};

class LoginRegistry
{
public:
	void set(const std::string& token, Connection connection)
	{
		{
			std::lock_guard lock(m_mutex);
			m_connections[token] = std::move(connection);
		}
		m_changed.notify_all();
	}

	void endLogin(const std::string& token)
	{
		{
			std::lock_guard lock(m_mutex);
			const auto found = m_connections.find(token);
			if (found != m_connections.end())
				found->second.account.clear();
		}
		m_changed.notify_all();
	}

	void forget(const std::string& token)
	{
		{
			std::lock_guard lock(m_mutex);
			m_connections.erase(token);
		}
		m_changed.notify_all();
	}

	bool sameLogin(const std::string& expected, const std::string& presented, std::chrono::milliseconds wait)
	{
		const auto deadline = std::chrono::steady_clock::now() + wait;
		std::unique_lock lock(m_mutex);
		for (;;) {
			const std::optional<bool> decided = decide(expected, presented);
			if (decided)
				return *decided;
			// The presented token's connection, of the same address, is
			// still logging in.
			if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
				return decide(expected, presented).value_or(false);
		}
	}

private:
	// Whether the two logins match; nothing while the presented token's
	// connection, of the expected one's address, has not logged in.
	std::optional<bool> decide(const std::string& expected, const std::string& presented) const
	{
		const auto own = m_connections.find(expected);
		const auto issuer = m_connections.find(presented);
		if (own == m_connections.end() || own->second.account.empty() || issuer == m_connections.end()
			|| issuer->second.address != own->second.address)
			return false;
		if (issuer->second.account.empty())
			return std::nullopt;
		return issuer->second.account == own->second.account;
	}

	std::mutex m_mutex;                             // guards m_connections
	std::condition_variable m_changed;              // signalled after every change of m_connections
	std::map<std::string, Connection> m_connections; // token -> its connection
};

LoginRegistry& registry()
{
	static LoginRegistry logins;
	return logins;
}

} // namespace

void announceConnection(const std::string& token, const std::string& address)
{
	if (!token.empty())
		registry().set(token, Connection{address, std::string()});
}

void publishLogin(const std::string& token, const std::string& account, const std::string& address)
{
	if (!token.empty() && !account.empty())
		registry().set(token, Connection{address, account});
}

void endLogin(const std::string& token)
{
	registry().endLogin(token);
}

void forgetConnection(const std::string& token)
{
	registry().forget(token);
}

bool tokensMatch(const std::string& expected, const std::string& presented, std::chrono::milliseconds waitForLogin)
{
	if (expected.empty() || presented.empty())
		return false;
	return presented == expected || registry().sameLogin(expected, presented, waitForLogin);
}

void CPublishedLogin::announce(const std::string& token, const std::string& address)
{
	if (!m_token.empty() || token.empty())
		return;
	announceConnection(token, address);
	m_token = token;
}

void CPublishedLogin::publish(const std::string& token, const std::string& account, const std::string& address)
{
	if (token.empty())
		return;
	if (m_token != token)
		forget();
	m_token = token;
	if (account.empty())
		announceConnection(token, address);
	else
		publishLogin(token, account, address);
}

void CPublishedLogin::withdraw()
{
	if (!m_token.empty())
		endLogin(m_token);
}

void CPublishedLogin::forget()
{
	if (m_token.empty())
		return;
	forgetConnection(m_token);
	m_token.clear();
}

} // namespace tlsbinding
