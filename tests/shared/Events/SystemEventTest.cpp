// System events, their sources and the e-mail layout settings.

#include "shared/Events/EventSettings.h"
#include "shared/Events/EventSource.h"
#include "shared/Events/SystemEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

SystemEventPtr eventAt(std::int64_t time, const std::wstring& name = L"File Transfer")
{
	return std::make_shared<CSystemEvent>(name, std::make_unique<CStringSource>(L"alice"), 1, time);
}

TEST(SystemEventTest, VariablesStartWithTheTimeAndKeepTheirOrderAndDuplicates)
{
	const struct {
		std::int64_t time;
		const wchar_t* text;
	} cases[] = {{0, L"0"}, {-5, L"-5"}, {1700000000, L"1700000000"}};
	for (const auto& c : cases) {
		const SystemEventPtr event = eventAt(c.time);
		ASSERT_EQ(event->variables.size(), 1U);
		EXPECT_EQ(event->variables[0], (EventVariablePair{L"T", c.text}));
	}

	const SystemEventPtr event = eventAt(7);
	event->addVariable({L"U", L"bob"});
	event->addVariable({L"U", L"carol"});
	const EventVariablePairs expected{{L"T", L"7"}, {L"U", L"bob"}, {L"U", L"carol"}};
	EXPECT_EQ(event->variables, expected);
	EXPECT_EQ(event->firstVariableValue(L"U"), L"bob");
	EXPECT_EQ(event->firstVariableValue(L"u"), L""); // names are exact
}

TEST(SystemEventTest, DescriptionAndMessageText)
{
	EXPECT_EQ(eventAt(0, L"Event Timer")->getDescription(), L"Event 'Event Timer'");
	EXPECT_EQ(eventAt(0, L"")->getDescription(), L"Event ''");

	const std::wstring text = eventAt(0)->getMessageText();
	EXPECT_EQ(text.rfind(L"Event Message\n\nType: File Transfer\nSource: alice\nTime: ", 0), 0U);
	EXPECT_EQ(text.back(), L'\n');
	EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 5);
}

TEST(SystemEventTest, SourcesGiveTheirTexts)
{
	EXPECT_EQ(CIpSource(CIPAddress()).getText(), L"0.0.0.0");
	EXPECT_EQ(CIpSource(CIPAddress(L"192.0.2.7")).getText(), L"192.0.2.7");
	EXPECT_EQ(CStringSource(L"").getText(), L"");
	EXPECT_THROW(CSystemEvent(L"x", nullptr, 1, 0), std::invalid_argument);
}

TEST(SystemEventTest, SettingsCompareEveryMemberExactly)
{
	EXPECT_EQ(CEventSettings(), CEventSettings());
	CEventSettings a;
	CEventSettings b;
	a.emailEventTitle = L"Title";
	b.emailEventTitle = L"title";
	EXPECT_NE(a, b);
	b.emailEventTitle = L"Title";
	EXPECT_EQ(a, b);
	b.includeEmailImageLogo = false;
	EXPECT_NE(a, b);
	EXPECT_TRUE(CEventSettings().emailIncludeTime);
}

} // namespace
