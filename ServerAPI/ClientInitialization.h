#pragma once
// The console's connection parameters for one server (see IInitialization).
// A plain value: the password is held only in memory, for the session.

#include "ServerAPI/IInitialization.h"

#include <cstdint>
#include <string>

class CClientInitialization : public IInitialization {
public:
	// Bit 0 of the TLS option flags (the enable bit of the settings): use
	// HTTPS.
	static constexpr std::int32_t kSecureFlag = CSslSettings::EnableSSL;

	// Empty texts, port 0, the TLS settings' defaults.
	CClientInitialization() = default;
	CClientInitialization(std::wstring host, std::int32_t port, std::wstring userName, std::wstring password,
	                      std::wstring servicePath);
	CClientInitialization(const CClientInitialization&) = default;
	CClientInitialization& operator=(const CClientInitialization&) = default;

	void setHost(const std::wstring& host) override { m_host = host; }
	std::wstring getHost() const override { return m_host; }
	void setPort(std::int32_t port) override { m_port = port; }
	std::int32_t getPort() const override { return m_port; }
	void setUserName(const std::wstring& userName) override { m_userName = userName; }
	std::wstring getUserName() const override { return m_userName; }
	void setPassword(const std::wstring& password) override { m_password = password; }
	std::wstring getPassword() const override { return m_password; }
	void setSecure(bool secure) override { m_sslSettings.setOptions(kSecureFlag, secure); }
	bool isSecure() const override { return m_sslSettings.hasOptions(kSecureFlag); }
	void setSslSettings(const CSslSettings& settings) override { m_sslSettings = settings; }
	CSslSettings getSslSettings() const override { return m_sslSettings; }

	// The path part of the administration endpoint.
	void setServicePath(const std::wstring& path) { m_servicePath = path; }
	std::wstring getServicePath() const { return m_servicePath; }

private:
	std::wstring m_host;
	std::int32_t m_port = 0;
	std::wstring m_userName;
	std::wstring m_password;
	std::wstring m_servicePath;
	CSslSettings m_sslSettings;
};
