#include "shared/Net/ServiceHandler.h"

#include "platform/Network.h"
#include "tests/shared/Net/FakeNetServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using IpAuthorization = IServerNetServices::IpAuthorization;

// A session without a socket that notes its own destruction.
class QuietSession : public CUserConnection
{
public:
	QuietSession(std::shared_ptr<std::atomic<bool>> destroyed, const wchar_t* address, std::uint32_t port,
		std::uint32_t id = 77)
		: m_destroyed(std::move(destroyed))
	{
		Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
		m_meta.setClientIp(CIPAddress(address));
		m_meta.setClientPort(port);
		m_meta.setConnectionId(id);
	}
	~QuietSession() override { m_destroyed->store(true); }
	void reset() override {}
	int Start(std::int32_t) override {
		getTerminateEvent().wait();
		return 0;
	}
	bool ReceiveData() override { return false; }
	bool isLoggedIn() override { return false; }
	bool isSecure() override { return false; }

private:
	std::shared_ptr<std::atomic<bool>> m_destroyed;
};

class TestHandler : public CQuillmarServiceHandler
{
public:
	using CQuillmarServiceHandler::CQuillmarServiceHandler;
	using CQuillmarServiceHandler::openSession;
	int open(SOCKET, std::uint64_t) override { return 0; }
};

class ServiceHandlerTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { platform::startNetworking(); }

	AdmissionResult admit(const CInterfaceOpts& options, const wchar_t* address = L"203.0.113.9", std::uint32_t port = 4000,
		bool check = true, bool count = true, std::uint32_t id = 77) {
		destroyed = std::make_shared<std::atomic<bool>>(false);
		return handler.authorizeConnection(std::make_unique<QuietSession>(destroyed, address, port, id), options,
			[this](ConnectionAuthorization value, CUserConnection* session) {
				refusals.push_back(value);
				EXPECT_NE(session, nullptr);
			},
			check, count);
	}

	fakenet::FakeNetServices services;
	TestHandler handler{services, 5, CIPAddress(L"0.0.0.0"), 21};
	std::vector<ConnectionAuthorization> refusals;
	std::shared_ptr<std::atomic<bool>> destroyed;
};

TEST_F(ServiceHandlerTest, AddressVerdictsRefuseBeforeTheLoginsFlagAndTheLimit) {
	struct Case { IpAuthorization verdict; std::optional<std::wstring> detail; std::wstring text; };
	const Case cases[] = {
		{IpAuthorization::AddressBlocked, std::nullopt, L" rejected from 203.0.113.9:4000 because address is blocked"},
		{IpAuthorization::CountryBanned, L"Germany", L" rejected from 203.0.113.9:4000 [Germany] because country is banned"},
		{IpAuthorization::CountryNotAllowed, L"France",
			L" rejected from 203.0.113.9:4000 [France] because country is not allowed"},
		{IpAuthorization::GeolocationFailed, std::nullopt,
			L" rejected from 203.0.113.9:4000 because geolocation service failed"},
	};
	CInterfaceOpts options;
	options.setFlag(InterfaceOptionFlag::allowLogin, false);
	options.connectionLimit = 0;
	for (const Case& c : cases) {
		refusals.clear();
		services.forcedVerdict = IServerNetServices::IpAuthorizationResult{c.verdict, c.detail};
		const auto [value, text] = admit(options);
		EXPECT_EQ(value, ConnectionAuthorization::AddressRejected);
		EXPECT_EQ(text, c.text);
		ASSERT_EQ(refusals.size(), 1u);
		EXPECT_EQ(refusals[0], ConnectionAuthorization::AddressRejected);
		EXPECT_TRUE(destroyed->load());
	}
	EXPECT_EQ(services.getCurrentConnectionCount(5), 0u);
	EXPECT_EQ(services.addCalls.load(), 0);
}

TEST_F(ServiceHandlerTest, DisabledLoginsTakeNoSlot) {
	CInterfaceOpts options;
	options.setFlag(InterfaceOptionFlag::allowLogin, false);
	const auto [value, text] = admit(options);
	EXPECT_EQ(value, ConnectionAuthorization::LoginsDisabled);
	EXPECT_EQ(text, L" rejected from 203.0.113.9:4000 because logins are disabled on this listener");
	EXPECT_EQ(services.getCurrentConnectionCount(5), 0u);
	ASSERT_EQ(refusals.size(), 1u);
	EXPECT_EQ(refusals[0], ConnectionAuthorization::LoginsDisabled);
	EXPECT_TRUE(destroyed->load());
}

TEST_F(ServiceHandlerTest, TheLimitRefusesWithoutChangingTheCount) {
	CInterfaceOpts options;
	options.connectionLimit = 1;
	services.forcedVerdict = IServerNetServices::IpAuthorizationResult{IpAuthorization::Allowed, L"Allow Listed"};
	const auto [first, firstText] = admit(options);
	EXPECT_EQ(first, ConnectionAuthorization::Accepted);
	EXPECT_EQ(firstText, L" accepted from 203.0.113.9:4000 [Allow Listed]");
	EXPECT_FALSE(destroyed->load());
	EXPECT_EQ(services.manager.size(), 1u);
	EXPECT_TRUE(services.lastCounted.load());

	const auto [second, secondText] = admit(options);
	EXPECT_EQ(second, ConnectionAuthorization::ListenerFull);
	EXPECT_EQ(secondText,
		L" rejected from 203.0.113.9:4000 [Allow Listed] because listener has reached max simultaneous connection limit");
	EXPECT_EQ(services.getCurrentConnectionCount(5), 1u);
	ASSERT_EQ(refusals.size(), 1u);
	EXPECT_EQ(refusals[0], ConnectionAuthorization::ListenerFull);
}

TEST_F(ServiceHandlerTest, OneAddressHoldsAtMostItsLimitAndAnEndedSessionGivesItsSlotBack) {
	services.perAddress.setLimit(2);
	CInterfaceOpts options;
	options.connectionLimit = 100;
	EXPECT_EQ(admit(options, L"203.0.113.9", 4001, true, true, 1).first, ConnectionAuthorization::Accepted);
	EXPECT_EQ(admit(options, L"203.0.113.9", 4002, true, true, 2).first, ConnectionAuthorization::Accepted);

	const auto [third, text] = admit(options, L"203.0.113.9", 4003, true, true, 3);
	EXPECT_EQ(third, ConnectionAuthorization::AddressFull);
	EXPECT_EQ(text, L" rejected from 203.0.113.9:4003 because the address has reached its limit of simultaneous "
					L"connections");
	ASSERT_EQ(refusals.size(), 1u);
	EXPECT_EQ(refusals[0], ConnectionAuthorization::AddressFull);
	EXPECT_TRUE(destroyed->load());
	// The refusal took none of the listener's slots.
	EXPECT_EQ(services.getCurrentConnectionCount(5), 2u);

	// Another address is served.
	EXPECT_EQ(admit(options, L"203.0.113.10", 4000, true, true, 4).first, ConnectionAuthorization::Accepted);

	// A session that ends gives its address's slot back with its thread.
	ASSERT_TRUE(services.manager.shutdownConnection(1));
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (services.perAddress.count(CIPAddress(L"203.0.113.9")) != 1 && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(services.perAddress.count(CIPAddress(L"203.0.113.9")), 1u);
	EXPECT_EQ(admit(options, L"203.0.113.9", 4005, true, true, 5).first, ConnectionAuthorization::Accepted);
	EXPECT_EQ(services.perAddress.count(CIPAddress(L"203.0.113.9")), 2u);
}

TEST_F(ServiceHandlerTest, WithoutAPerAddressLimitOneAddressMayFillTheListener) {
	CInterfaceOpts options;
	options.connectionLimit = 5;
	for (std::uint32_t id = 1; id <= 5; ++id)
		EXPECT_EQ(admit(options, L"203.0.113.9", 4000 + id, true, true, id).first, ConnectionAuthorization::Accepted);
	EXPECT_EQ(admit(options, L"203.0.113.9", 4006, true, true, 6).first, ConnectionAuthorization::ListenerFull);
	// The refused session's address slot went back.
	EXPECT_EQ(services.perAddress.count(CIPAddress(L"203.0.113.9")), 5u);
}

TEST_F(ServiceHandlerTest, ServerErrorRunsNoCallbackAndFreesTheSlot) {
	services.failAdd = true;
	const auto [value, text] = admit(CInterfaceOpts{}, L"198.51.100.4", 0);
	EXPECT_EQ(value, ConnectionAuthorization::ServerError);
	// A port of 0 prints the address alone.
	EXPECT_EQ(text, L" rejected from 198.51.100.4 due to unexpected server error processing the connection");
	EXPECT_TRUE(refusals.empty());
	EXPECT_EQ(services.getCurrentConnectionCount(5), 0u);
	EXPECT_EQ(services.perAddress.count(CIPAddress(L"198.51.100.4")), 0u);
}

TEST_F(ServiceHandlerTest, WithoutTheAddressCheckABlockedAddressIsAdmitted) {
	services.forcedVerdict = IServerNetServices::IpAuthorizationResult{IpAuthorization::AddressBlocked, std::nullopt};
	const auto [value, text] = admit(CInterfaceOpts{}, L"203.0.113.9", 4000, false, false);
	EXPECT_EQ(value, ConnectionAuthorization::Accepted);
	EXPECT_EQ(services.ipChecks.load(), 0);
	EXPECT_FALSE(services.lastCounted.load());
}

TEST_F(ServiceHandlerTest, OpenOfAnInvalidSocketSaysItCouldNotAccept) {
	destroyed = std::make_shared<std::atomic<bool>>(false);
	const auto result = handler.openSession(INVALID_SOCKET, 12, L"Incoming connection request on FTP listener ",
		std::make_unique<QuietSession>(destroyed, L"127.0.0.1", 1), true, {}, CInterfaceOpts{}, {}, true, true);
	EXPECT_EQ(result.text, L"Incoming connection request on FTP listener 5 at 0.0.0.0:21 rejected due to unexpected "
		L"server error accepting connection");
	EXPECT_FALSE(result.outcome);
	EXPECT_TRUE(destroyed->load());
}

} // namespace
