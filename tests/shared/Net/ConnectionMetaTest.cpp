#include "shared/Net/ConnectionMeta.h"

#include "shared/Common/LogContextScope.h"

#include <gtest/gtest.h>
#include <log4cxx/mdc.h>

#include <string>
#include <thread>

namespace {

bool inContext(const std::wstring& key, std::wstring* value = nullptr) {
	LOG4CXX_DECODE_WCHAR(lsKey, key);
	log4cxx::LogString found;
	const bool present = log4cxx::MDC::get(lsKey, found);
	if (present && value != nullptr) {
		LOG4CXX_ENCODE_WCHAR(wide, found);
		*value = wide;
	}
	return present;
}

class ConnectionMetaTest : public ::testing::Test {
protected:
	void TearDown() override { log4cxx::MDC::clear(); }
};

TEST_F(ConnectionMetaTest, MirroredFieldsFollowTheLoggingContext) {
	CConnectionMeta meta;
	std::wstring value;
	meta.setUser(L"alice");
	meta.setSessionId(L"S-1");
	meta.setClientIp(CIPAddress(L"10.1.2.3"));
	ASSERT_TRUE(inContext(kLogContextClientUser, &value));
	EXPECT_EQ(value, L"alice");
	ASSERT_TRUE(inContext(kLogContextClientSession, &value));
	EXPECT_EQ(value, L"S-1");
	ASSERT_TRUE(inContext(kLogContextClientIp, &value));
	EXPECT_EQ(value, L"10.1.2.3");

	meta.setUser(L"");
	EXPECT_FALSE(inContext(kLogContextClientUser));
	EXPECT_TRUE(meta.getUser().empty());
	meta.setClientIp(CIPAddress());
	EXPECT_FALSE(inContext(kLogContextClientIp));
	EXPECT_TRUE(inContext(kLogContextClientSession));
}

TEST_F(ConnectionMetaTest, ClearAndResetKeepWhatTheyShould) {
	CConnectionMeta meta;
	meta.setConnectionId(7);
	meta.setUser(L"bob");
	meta.setSessionId(L"S-2");
	meta.setClientIp(CIPAddress(L"192.0.2.1"));
	meta.setLocalIp(CIPAddress(L"192.0.2.254"));
	meta.setClientPort(50000);
	meta.setCommand(L"RETR a.txt");
	meta.setCommandState(CConnectionMeta::kCommandComplete);
	meta.setClientText(L"lftp");
	meta.setUserText(CConnectionMeta::GroupName, L"staff");
	meta.setUserText(CConnectionMeta::AuthenticationSourceId, L"native");
	meta.setProtocol(2);
	meta.setTlsDescription(L"TLSv1.3 (TLS_AES_256_GCM_SHA384), 256 bit");
	meta.setWebSession(true);
	meta.setShareId(L"share-1");

	const CConnectionMeta copy = meta; // a copy for another thread
	meta.reset();
	EXPECT_EQ(meta.getConnectionId(), 0u);
	EXPECT_EQ(meta.getProtocol(), 0u);
	EXPECT_EQ(meta.getClientPort(), 0u);
	EXPECT_TRUE(meta.getTlsDescription().empty());
	EXPECT_TRUE(meta.getCommand().empty());
	EXPECT_EQ(meta.getCommandState(), 0);
	EXPECT_TRUE(meta.getUser().empty());
	EXPECT_TRUE(meta.getSessionId().empty());
	EXPECT_TRUE(meta.getClientText().empty());
	EXPECT_TRUE(meta.getUserText(CConnectionMeta::GroupName).empty());
	EXPECT_TRUE(meta.getUserText(CConnectionMeta::AuthenticationSourceId).empty());
	EXPECT_FALSE(inContext(kLogContextClientUser));
	EXPECT_FALSE(inContext(kLogContextClientSession));
	// The addresses, flags and share id stay; so does the logged address.
	EXPECT_EQ(meta.getClientIp().toString(), L"192.0.2.1");
	EXPECT_EQ(meta.getLocalIp().toString(), L"192.0.2.254");
	EXPECT_TRUE(meta.isWebSession());
	EXPECT_EQ(meta.getShareId(), L"share-1");
	EXPECT_TRUE(inContext(kLogContextClientIp));

	EXPECT_EQ(copy.getConnectionId(), 7u);
	EXPECT_EQ(copy.getUser(), L"bob");
	EXPECT_TRUE(copy.isCommandComplete());
	EXPECT_EQ(copy.getUserText(CConnectionMeta::GroupName), L"staff");
}

TEST_F(ConnectionMetaTest, ACopyDoesNotTouchAnotherThreadsContext) {
	CConnectionMeta meta;
	meta.setUser(L"carol");
	bool seenThere = true;
	std::thread other([&] {
		CConnectionMeta copy = meta;
		seenThere = inContext(kLogContextClientUser);
		copy.setUser(L"");
	});
	other.join();
	EXPECT_FALSE(seenThere);
	EXPECT_TRUE(inContext(kLogContextClientUser)); // cleared only over there
}

} // namespace
