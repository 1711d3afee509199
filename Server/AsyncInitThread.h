#pragma once
// The server's thread for the two slow outside lookups: the public (WAN)
// address and the check for a newer release. The daily check sets the
// flags, proxy and running version, then starts the thread; each start
// runs the job once and reports to the server's IAsyncListener.
//
// The address services and the release feed are supplied by the owner
// (their hosts are settings); only the order of the three address
// attempts and what is reported are fixed here.

#include "Server/UpdateInfo.h"
#include "ServerAPI/VersionInfo.h"
#include "shared/Common/ThreadBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IAsyncListener;

// The three public-address services, tried in this order.
class IWanAddressLookup
{
public:
	virtual ~IWanAddressLookup() = default;
	virtual bool getWANAddressQuillmar(std::wstring& address) = 0;
	virtual bool getWANAddressDynDNS(std::wstring& address) = 0;
	virtual bool getWANAddress(std::wstring& address) = 0;
};

class IReleaseFeed
{
public:
	virtual ~IReleaseFeed() = default;
	virtual bool getLatestReleaseInfo(const CVersionInfo& running, CVersionUpdateInfo& latest) = 0;
};

class CAsyncInitThread : public CThreadBase
{
public:
	// Builds the address services for a proxy (address, port).
	using WanLookupFactory = std::function<std::unique_ptr<IWanAddressLookup>(const std::wstring&, std::int32_t)>;

	CAsyncInitThread(IAsyncListener* listener, WanLookupFactory wanLookups, std::shared_ptr<IReleaseFeed> releases);
	~CAsyncInitThread() override;

	int Run() override;
	// The whole job; 0.
	int Start();

	void setProxy(std::wstring address, std::int32_t port);
	void setDetectWan(bool on) { m_detectWan = on; }
	void setCheckUpdates(bool on) { m_checkUpdates = on; }
	void setRunningVersion(const CVersionInfo& version) { m_running = version; }

private:
	void detectWanAddress();
	void checkForUpdates();

	// Written by the owner only before the thread is resumed.
	IAsyncListener* m_listener; // not owned; may be null
	WanLookupFactory m_wanLookups;
	std::shared_ptr<IReleaseFeed> m_releases;
	std::wstring m_proxyAddress;
	std::int32_t m_proxyPort = 0;
	bool m_detectWan = true;
	bool m_checkUpdates = false;
	CVersionInfo m_running;
};
