#pragma once
// How the console reaches a server: host, port, administrator name and
// password, the path of the administration endpoint and the TLS settings
// (bit 0 of their option flags says whether to use HTTPS). Getters return
// copies.

#include "shared/Security/SslSettings.h"

#include <cstdint>
#include <string>

class IInitialization {
public:
	virtual ~IInitialization() = default;

	virtual void setHost(const std::wstring& host) = 0;
	virtual std::wstring getHost() const = 0;
	virtual void setPort(std::int32_t port) = 0;
	virtual std::int32_t getPort() const = 0;
	virtual void setUserName(const std::wstring& userName) = 0;
	virtual std::wstring getUserName() const = 0;
	virtual void setPassword(const std::wstring& password) = 0;
	virtual std::wstring getPassword() const = 0;
	// Sets or clears bit 0 of the TLS option flags only.
	virtual void setSecure(bool secure) = 0;
	virtual bool isSecure() const = 0;
	virtual void setSslSettings(const CSslSettings& settings) = 0;
	virtual CSslSettings getSslSettings() const = 0;
};
