// The events agents: taking events in order, published rules, matching,
// the run stamps, stopping, failures that must not end an agent, nesting,
// the backlog warning, and two agents sharing one rule.

#include "shared/Events/EventQueue.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventsAgent.h"
#include "shared/Events/StringEventFilter.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Events/RecordingEventSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

SystemEventPtr loginEvent(const std::wstring& user)
{
	auto event = std::make_shared<CSystemEvent>(L"User Logged In", std::make_unique<CStringSource>(user),
	                                            eventtype::kLogin, 100);
	event->addVariable({L"U", user});
	return event;
}

EventRulePtr loginRule(const std::wstring& name, const std::wstring& user)
{
	auto rule = std::make_shared<CLoginEventRule>(L"{" + name + L"}", name);
	auto filter = std::make_shared<CStringEventFilter>();
	filter->setFilterValue(L"U", kEqualTo, user);
	rule->addFilter(filter);
	rule->addTarget(eventtest::recordedAction(L"{" + name + L"-action}"));
	return rule;
}

std::size_t countStartingWith(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
	return static_cast<std::size_t>(
		std::count_if(lines.begin(), lines.end(), [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; }));
}

// An agent on its own queue, stopped and waited for at the end of a test.
class AgentTest : public ::testing::Test {
protected:
	void TearDown() override { stopAndWait(); }

	void stopAndWait()
	{
		if (agent.status() == Concurrency::agent_started || agent.status() == Concurrency::agent_runnable) {
			queue.send_message(SystemEventPtr());
			Concurrency::agent::wait(&agent);
		}
	}

	logtest::LogCapture events{L"server.events", log4cxx::Level::getDebug()};
	logtest::LogCapture actions{L"server.events.actions", log4cxx::Level::getDebug()};
	CEventQueue queue{L"Events Agent"};
	CEventsAgent agent{queue, L"Events Agent"};
};

TEST_F(AgentTest, WithoutRulesAnEventIsTakenAndOnlyTheAgentLinesAreLogged)
{
	ASSERT_TRUE(agent.start());
	queue.send_message(loginEvent(L"alice"));
	stopAndWait();
	EXPECT_EQ(events.formatted(), (std::vector<std::wstring>{
		L"DEBUG Events Agent Started",
		L"DEBUG Event settings changed since last event",
		L"DEBUG Event rules list changed since last event",
		L"DEBUG Event targets list changed since last event",
		L"DEBUG Events Agent Done",
	}));
	EXPECT_EQ(actions.size(), 0U);
	EXPECT_EQ(agent.status(), Concurrency::agent_done);
}

TEST_F(AgentTest, PublishedRulesRunFromTheNextEventAndStampTheirRun)
{
	const EventRulePtr alice = loginRule(L"alice-rule", L"alice");
	const EventRulePtr bob = loginRule(L"bob-rule", L"bob");
	const EventRulePtr off = loginRule(L"off-rule", L"alice");
	off->setEnabled(false);
	ASSERT_TRUE(agent.start());
	queue.send_message(loginEvent(L"alice")); // before the rules: nothing matches
	queue.send_message(SystemEventPtr());
	Concurrency::agent::wait(&agent);

	CEventQueue queue2{L"Events Agent"};
	CEventsAgent second{queue2, L"Events Agent"};
	second.setEventRules({alice, off, bob});
	second.setEventSinks(eventtest::sinkMapOf(std::make_shared<eventtest::RecordingEventSink>()));
	CEventSettings settings;
	settings.emailEventTitle = L"Title";
	second.setEventSettings(settings);
	EXPECT_EQ(second.getEventSettings(), settings);
	EXPECT_EQ(second.getEventRules().size(), 3U);

	const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
	ASSERT_TRUE(second.start());
	queue2.send_message(loginEvent(L"alice"));
	queue2.send_message(loginEvent(L"carol"));
	queue2.send_message(SystemEventPtr());
	queue2.send_message(loginEvent(L"alice")); // behind the stop message: never taken
	Concurrency::agent::wait(&second);

	EXPECT_GE(alice->lastExecuteTime.load(), before);
	EXPECT_EQ(bob->lastExecuteTime.load(), 0);
	EXPECT_EQ(off->lastExecuteTime.load(), 0);
	const std::vector<std::wstring> lines = events.formatted();
	EXPECT_EQ(countStartingWith(lines, L"DEBUG Events Agent Skipping disabled event rule 'off-rule'"), 2U);
	EXPECT_EQ(countStartingWith(lines, L"DEBUG Event rules list changed since last event"), 2U); // once per agent
	EXPECT_EQ(countStartingWith(actions.formatted(), L"SYSTEM Events Agent Match for rule 'alice-rule' : Executing action Recorder"), 1U);
	EXPECT_EQ(queue2.size(), 1);
}

// A rule whose evaluation fails.
class ThrowingRule : public CLoginEventRule {
public:
	ThrowingRule() : CLoginEventRule(L"{throw}", L"throwing") {}
	bool matches(const CSystemEvent&) override { throw std::runtime_error("broken condition"); }
};

TEST_F(AgentTest, AFailingEvaluationIsLoggedAndTheAgentGoesOn)
{
	const EventRulePtr after = loginRule(L"after", L"alice");
	after->filterMode = kMatchAllEvents;
	agent.setEventRules({std::make_shared<ThrowingRule>(), after});
	agent.setEventSinks(eventtest::sinkMapOf(std::make_shared<eventtest::RecordingEventSink>()));
	ASSERT_TRUE(agent.start());
	queue.send_message(loginEvent(L"alice"));
	queue.send_message(loginEvent(L"bob"));
	stopAndWait();
	EXPECT_EQ(events.count(L"ERROR Events Agent Evaluating event rule 'throwing' failed: broken condition"), 2U);
	EXPECT_EQ(countStartingWith(actions.formatted(), L"SYSTEM Events Agent Match for rule 'after' : Executing action Recorder"), 2U);
}

// A rule whose evaluation processes the event again on the same thread,
// as child events are processed, counting how deep it got.
class NestingRule : public CLoginEventRule {
public:
	NestingRule() : CLoginEventRule(L"{nest}", L"nesting") { filterMode = kMatchAllEvents; }
	bool matches(const CSystemEvent& event) override
	{
		++depth;
		deepest = std::max(deepest, depth);
		const EventRuleList rules{self.lock()};
		const SystemEventPtr child = loginEvent(L"child");
		childResults.push_back(CEventsAgent::processRules(L"Events Agent", rules, {}, FAIL_IF_ANY_FAILED, {child}));
		--depth;
		return CLoginEventRule::matches(event);
	}
	std::weak_ptr<CEventRule> self;
	int depth = 0;
	int deepest = 0;
	std::vector<bool> childResults;
};

TEST_F(AgentTest, ChildEventsNestAtMostSixteenDeep)
{
	const auto rule = std::make_shared<NestingRule>();
	rule->self = rule;
	EXPECT_TRUE(CEventsAgent::processRules(L"Events Agent", {rule}, {}, FAIL_IF_ANY_FAILED, {loginEvent(L"top")}));
	// The event taken and sixteen levels of child events were evaluated.
	EXPECT_EQ(rule->deepest, CEventsAgent::kMaxChildEventDepth + 1);
	EXPECT_EQ(events.count(L"ERROR Events Agent Dropping 1 child event(s): child events nest more than 16 deep"), 1U);
	EXPECT_EQ(std::count(rule->childResults.begin(), rule->childResults.end(), false), 1);
}

TEST(EventQueueTest, TheBacklogWarnsOncePerCrossingOfTheHighMark)
{
	logtest::LogCapture capture(L"server.events");
	CEventQueue queue(L"Events Agent", 3);
	const std::wstring warning = L"WARN Events Agent has more than 3 events waiting; the rules run behind the server";
	for (int i = 0; i < 6; ++i)
		queue.send_message(loginEvent(L"a"));
	EXPECT_EQ(capture.count(warning), 1U);
	EXPECT_EQ(queue.size(), 6);
	for (int i = 0; i < 2; ++i)
		EXPECT_TRUE(queue.try_receive_message().has_value());
	queue.send_message(loginEvent(L"a")); // 5: it stayed above the mark
	EXPECT_EQ(capture.count(warning), 1U);
	EXPECT_TRUE(queue.receive_message(0).has_value());
	EXPECT_TRUE(queue.receive_message(0).has_value()); // 3 left: back at the mark
	queue.send_message(loginEvent(L"a"));
	queue.send_message(loginEvent(L"a"));
	EXPECT_EQ(capture.count(warning), 2U);
	while (queue.try_receive_message())
		;
	EXPECT_EQ(queue.size(), 0);
	EXPECT_FALSE(queue.receive_message(0).has_value());
}

// A condition that records whether two evaluations of its rule overlapped.
class OverlapDetector : public CStringEventFilter {
public:
	bool matches(const EventVariablePairs&) override
	{
		if (inside.fetch_add(1) != 0)
			overlapped.store(true);
		for (int i = 0; i < 200; ++i)
			std::this_thread::yield();
		inside.fetch_sub(1);
		evaluations.fetch_add(1);
		return false;
	}
	std::atomic<int> inside{0};
	std::atomic<bool> overlapped{false};
	std::atomic<int> evaluations{0};
};

TEST(EventsAgentsTest, TwoAgentsNeverEvaluateOneRuleAtOnce)
{
	const auto detector = std::make_shared<OverlapDetector>();
	const auto rule = std::make_shared<CLoginEventRule>(L"{shared}", L"shared");
	rule->addFilter(detector);
	CEventQueue firstQueue(L"Events Agent");
	CEventQueue secondQueue(L"Filescan Events Agent");
	CEventsAgent first(firstQueue, L"Events Agent");
	CEventsAgent second(secondQueue, L"Filescan Events Agent");
	first.setEventRules({rule});
	second.setEventRules({rule});
	constexpr int kEvents = 300;
	for (int i = 0; i < kEvents; ++i) {
		firstQueue.send_message(loginEvent(L"a"));
		secondQueue.send_message(loginEvent(L"b"));
	}
	firstQueue.send_message(SystemEventPtr());
	secondQueue.send_message(SystemEventPtr());
	ASSERT_TRUE(first.start());
	ASSERT_TRUE(second.start());
	EXPECT_EQ(Concurrency::agent::wait(&first), Concurrency::agent_done);
	EXPECT_EQ(Concurrency::agent::wait(&second), Concurrency::agent_done);
	EXPECT_EQ(detector->evaluations.load(), 2 * kEvents);
	EXPECT_FALSE(detector->overlapped.load());
}

} // namespace
