#include "shared/Events/EndSessionSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(EndSessionSourceTest, TheSourceTextIsTheUserNameNotTheSession)
{
	const std::unique_ptr<CEventSource> source = std::make_unique<CEndSessionSource>(L"alice", L"42");
	EXPECT_EQ(source->getText(), L"alice");

	CEndSessionSource copy = static_cast<const CEndSessionSource&>(*source);
	EXPECT_EQ(copy.sessionId, L"42");
	copy.userName = L"bob";
	EXPECT_EQ(copy.getText(), L"bob");
	EXPECT_EQ(source->getText(), L"alice");
}

} // namespace
