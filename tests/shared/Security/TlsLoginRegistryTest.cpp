// The logins behind TLS binding tokens: which tokens match, and the short
// wait for a login in progress on a connection of the same address.

#include "shared/Security/TlsLoginRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using tlsbinding::CPublishedLogin;
using tlsbinding::tokensMatch;

TEST(TlsLoginRegistryTest, TokensMatchThemselvesAndLoginsOfTheSameAccountAndAddress)
{
	struct Login
	{
		const char* account; // null: announced without a login
		const char* address;
	};
	struct Case
	{
		const char* what;
		std::optional<Login> own;    // the connection the ticket is shown to
		std::optional<Login> issuer; // the connection that issued it
		bool matches;
	};
	const Case cases[] = {
		{"same account, same address", Login{"alice", "192.0.2.1"}, Login{"alice", "192.0.2.1"}, true},
		{"another account", Login{"alice", "192.0.2.1"}, Login{"bob", "192.0.2.1"}, false},
		{"another address", Login{"alice", "192.0.2.1"}, Login{"alice", "192.0.2.2"}, false},
		{"issuer not logged in", Login{"alice", "192.0.2.1"}, Login{nullptr, "192.0.2.1"}, false},
		{"own connection not logged in", Login{nullptr, "192.0.2.1"}, Login{"alice", "192.0.2.1"}, false},
		{"issuer unknown here", Login{"alice", "192.0.2.1"}, std::nullopt, false},
		{"own connection unknown", std::nullopt, Login{"alice", "192.0.2.1"}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		CPublishedLogin own;
		CPublishedLogin issuer;
		for (auto [entry, token, login] : {std::make_tuple(&own, "own", c.own), std::make_tuple(&issuer, "issuer", c.issuer)}) {
			if (!login)
				continue;
			if (login->account == nullptr)
				entry->announce(token, login->address);
			else
				entry->publish(token, login->account, login->address);
		}
		EXPECT_EQ(tokensMatch("own", "issuer"), c.matches);
		EXPECT_EQ(tokensMatch("issuer", "own"), c.matches);
		// A token always matches itself, whatever is published.
		EXPECT_TRUE(tokensMatch("own", "own"));
	}
	EXPECT_FALSE(tokensMatch("", ""));
	EXPECT_FALSE(tokensMatch("own", ""));
}

TEST(TlsLoginRegistryTest, AMatchLastsOnlyWhileBothLoginsDo)
{
	CPublishedLogin first;
	CPublishedLogin second;
	first.publish("first", "alice", "192.0.2.1");
	second.publish("second", "alice", "192.0.2.1");
	EXPECT_TRUE(tokensMatch("second", "first"));
	// A new login of another account on the connection replaces the old.
	first.publish("first", "bob", "192.0.2.1");
	EXPECT_FALSE(tokensMatch("second", "first"));
	first.publish("first", "alice", "192.0.2.1");
	EXPECT_TRUE(tokensMatch("second", "first"));
	// The login ends (REIN), then the connection.
	first.withdraw();
	EXPECT_FALSE(tokensMatch("second", "first"));
	first.publish("first", "alice", "192.0.2.1");
	EXPECT_TRUE(tokensMatch("second", "first"));
	{
		CPublishedLogin third;
		third.publish("third", "alice", "192.0.2.1");
		EXPECT_TRUE(tokensMatch("second", "third"));
	}
	EXPECT_FALSE(tokensMatch("second", "third"));
	first.forget();
	EXPECT_FALSE(tokensMatch("second", "first"));
	// An announcement does not undo a login already published.
	second.announce("second", "192.0.2.1");
	CPublishedLogin fourth;
	fourth.publish("fourth", "alice", "192.0.2.1");
	EXPECT_TRUE(tokensMatch("fourth", "second"));
}

TEST(TlsLoginRegistryTest, AMatchWaitsForALoginInProgressOfTheSameAddressOnly)
{
	CPublishedLogin own;
	own.publish("own", "alice", "192.0.2.1");

	// The issuer logs in while the match waits: it matches.
	CPublishedLogin issuer;
	issuer.announce("issuer", "192.0.2.1");
	auto waiting = std::async(std::launch::async, [] { return tokensMatch("own", "issuer", 30s); });
	issuer.publish("issuer", "alice", "192.0.2.1");
	EXPECT_TRUE(waiting.get());

	// It logs in as another account: no match, without waiting out the limit.
	CPublishedLogin other;
	other.announce("other", "192.0.2.1");
	const auto start = std::chrono::steady_clock::now();
	auto refused = std::async(std::launch::async, [] { return tokensMatch("own", "other", 30s); });
	other.publish("other", "bob", "192.0.2.1");
	EXPECT_FALSE(refused.get());
	// It goes away: no match either.
	CPublishedLogin leaving;
	leaving.announce("leaving", "192.0.2.1");
	auto gone = std::async(std::launch::async, [] { return tokensMatch("own", "leaving", 30s); });
	leaving.forget();
	EXPECT_FALSE(gone.get());
	EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

	// Nobody logs in: no match once the wait is over.
	CPublishedLogin silent;
	silent.announce("silent", "192.0.2.1");
	EXPECT_FALSE(tokensMatch("own", "silent", 50ms));
	// A connection of another address is not waited for.
	CPublishedLogin elsewhere;
	elsewhere.announce("elsewhere", "192.0.2.9");
	const auto before = std::chrono::steady_clock::now();
	EXPECT_FALSE(tokensMatch("own", "elsewhere", 30s));
	EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
}

} // namespace
