#include "Server/AsyncInitThread.h"

#include "shared/Net/AsyncListener.h"
#include "shared/Net/ComMsg.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingAsyncListener : public IAsyncListener
{
public:
	void newWANAddress(const CNewWANAddressMsg& message) override { addresses.push_back(message.getAddress()); }
	void asyncResult(bool success, const CVersionUpdateInfo&) override { results.push_back(success); }
	std::vector<std::wstring> addresses;
	std::vector<bool> results;
};

// Address services that answer from a script: the index of the first that
// succeeds (3 for none); counts the calls.
class ScriptedLookups : public IWanAddressLookup
{
public:
	ScriptedLookups(int succeeding, std::vector<int>& calls) : m_succeeding(succeeding), m_calls(calls) {}
	bool getWANAddressQuillmar(std::wstring& address) override { return answer(0, address); }
	bool getWANAddressDynDNS(std::wstring& address) override { return answer(1, address); }
	bool getWANAddress(std::wstring& address) override { return answer(2, address); }

private:
	bool answer(int index, std::wstring& address) {
		m_calls.push_back(index);
		if (index != m_succeeding)
			return false;
		address = L"203.0.113." + std::to_wstring(index + 1);
		return true;
	}
	int m_succeeding;
	std::vector<int>& m_calls;
};

class FixedFeed : public IReleaseFeed
{
public:
	explicit FixedFeed(bool ok) : m_ok(ok) {}
	bool getLatestReleaseInfo(const CVersionInfo& running, CVersionUpdateInfo&) override {
		seenMajor = running.ver[0];
		return m_ok;
	}
	std::int32_t seenMajor = 0;

private:
	bool m_ok;
};

TEST(AsyncInitThreadTest, AddressServicesAreTriedInOrderUntilOneSucceeds) {
	struct Case { int succeeding; std::vector<int> calls; const wchar_t* address; };
	const Case cases[] = {{0, {0}, L"203.0.113.1"}, {1, {0, 1}, L"203.0.113.2"}, {2, {0, 1, 2}, L"203.0.113.3"},
		{3, {0, 1, 2}, nullptr}};
	for (const Case& c : cases) {
		RecordingAsyncListener listener;
		std::vector<int> calls;
		std::wstring proxy;
		CAsyncInitThread thread(&listener, [&](const std::wstring& address, std::int32_t port) {
			proxy = address + L":" + std::to_wstring(port);
			return std::make_unique<ScriptedLookups>(c.succeeding, calls);
		}, nullptr);
		thread.setProxy(L"proxy.example", 3128);
		logtest::LogCapture capture(L"server");
		EXPECT_EQ(thread.Start(), 0);
		EXPECT_EQ(calls, c.calls) << c.succeeding;
		EXPECT_EQ(proxy, L"proxy.example:3128");
		if (c.address != nullptr) {
			EXPECT_EQ(listener.addresses, std::vector<std::wstring>{c.address});
			EXPECT_EQ(capture.texts(), std::vector<std::wstring>{std::wstring(L"WAN IP detected as ") + c.address});
		} else {
			EXPECT_TRUE(listener.addresses.empty());
			EXPECT_EQ(capture.texts(), std::vector<std::wstring>{L"Unable to detect WAN address. Please try again later."});
		}
	}
}

TEST(AsyncInitThreadTest, TheUpdateCheckReportsSuccessAndFailure) {
	for (const bool ok : {true, false}) {
		RecordingAsyncListener listener;
		auto feed = std::make_shared<FixedFeed>(ok);
		CAsyncInitThread thread(&listener, nullptr, feed);
		thread.setDetectWan(false);
		thread.setCheckUpdates(true);
		CVersionInfo running;
		running.ver[0] = 7;
		thread.setRunningVersion(running);
		logtest::LogCapture capture(L"server");
		ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
		ASSERT_TRUE(thread.Resume());
		ASSERT_TRUE(thread.WaitForExit(5000));
		EXPECT_EQ(thread.GetThreadExitCode(), 0);
		EXPECT_EQ(listener.results, std::vector<bool>{ok});
		EXPECT_EQ(feed->seenMajor, 7);
		EXPECT_EQ(capture.texts(), std::vector<std::wstring>{ok ? L"Update check succeeded" : L"Unable to perform update check"});
	}
}

TEST(AsyncInitThreadTest, WithoutAListenerTheUpdateCannotBeReported) {
	CAsyncInitThread thread(nullptr, nullptr, std::make_shared<FixedFeed>(true));
	thread.setDetectWan(false);
	thread.setCheckUpdates(true);
	logtest::LogCapture capture(L"server");
	EXPECT_EQ(thread.Start(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::wstring>{L"Unable to report update check"});
}

TEST(AsyncInitThreadTest, WithNothingToDoTheJobOnlyReturns) {
	CAsyncInitThread thread(nullptr, nullptr, nullptr);
	thread.setDetectWan(false);
	logtest::LogCapture capture(L"server");
	EXPECT_EQ(thread.Start(), 0);
	EXPECT_TRUE(capture.texts().empty());
}

} // namespace
