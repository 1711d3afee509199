#pragma once
// The web administration router of one listener. This stand-in keeps what
// the listener handler hands it (its set-up values, a copy of the web
// settings and the HTTPS redirect port); the pages come with the web
// administration framework.

#include "Server/HttpSettings.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>
#include <string>

class IClientServices;

class CWebAdminRouter
{
public:
	explicit CWebAdminRouter(std::wstring pageTemplate) : m_pageTemplate(std::move(pageTemplate)) {}

	void registerControllers(std::wstring webRoot, std::wstring serverText, std::wstring perRunId,
		IClientServices* clientServices)
	{
		m_webRoot = std::move(webRoot);
		m_serverText = std::move(serverText);
		m_perRunId = std::move(perRunId);
		m_clientServices = clientServices;
	}

	void setSettings(const CHttpSettings& settings)
	{
		Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
		m_settings = settings;
	}
	CHttpSettings getSettings() const
	{
		Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
		return m_settings;
	}
	void setRedirectPort(std::uint16_t port) { m_redirectPort.store(port); }
	std::uint16_t getRedirectPort() const { return m_redirectPort.load(); }
	const std::wstring& getPageTemplate() const { return m_pageTemplate; }
	const std::wstring& getWebRoot() const { return m_webRoot; }

private:
	std::wstring m_pageTemplate;
	std::wstring m_webRoot;
	std::wstring m_serverText;
	std::wstring m_perRunId;
	IClientServices* m_clientServices = nullptr; // not owned
	mutable Concurrency::reader_writer_lock m_lock; // guards m_settings
	CHttpSettings m_settings;
	std::atomic<std::uint16_t> m_redirectPort{443};
};
