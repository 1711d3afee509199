// Running a matched rule's actions: the order, failure actions, stopping,
// child events, missing sinks and failing sinks, and the outcome under
// each fail type.

#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/EventUtil.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Events/RecordingEventSink.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using eventtest::RecordedAction;
using eventtest::RecordingEventSink;
using eventtest::recordedAction;

constexpr wchar_t kAgent[] = L"Events Agent";

const EventSinkResult kFailed{false, SystemEventList(), FAIL_NEVER};

EventSinkResult withChildren(EventFailType failType)
{
	auto child = std::make_shared<CSystemEvent>(L"File Scanned", std::make_unique<CStringSource>(L"x"),
	                                            eventtype::kFileScanned, 100);
	return {true, SystemEventList{child}, failType};
}

// One case: the rule's actions, the sink's answers, what the child events'
// processing answers, then the actions performed and the outcome under
// FAIL_NEVER, FAIL_IF_NONE_COMPLETED and FAIL_IF_ANY_FAILED.
struct ActionCase {
	const char* name;
	std::function<void(CEventRule&, RecordingEventSink&)> setUp;
	bool childrenSucceed;
	std::vector<std::wstring> performed;
	std::array<bool, 3> outcome;
	std::vector<std::wstring> logPrefixes; // lines that must be logged
};

std::shared_ptr<RecordedAction> withFailureAction(std::shared_ptr<RecordedAction> action,
                                                  const std::wstring& failureGuid,
                                                  const std::wstring& sinkId = eventtest::kRecorderGuid)
{
	action->failureTarget = recordedAction(failureGuid, sinkId);
	return action;
}

const std::vector<ActionCase>& actionCases()
{
	static const std::vector<ActionCase> cases = {
		{"NoActions", [](CEventRule&, RecordingEventSink&) {}, true, {}, {true, true, true}, {}},
		{"OnlyAMissingSink",
		 [](CEventRule& rule, RecordingEventSink&) { rule.addTarget(recordedAction(L"a", L"{missing}")); }, true, {},
		 {true, true, true}, {L"WARN Events Agent Empty sink found in sink list"}},
		{"AllSucceed",
		 [](CEventRule& rule, RecordingEventSink&) {
			 rule.addTarget(recordedAction(L"a"));
			 rule.addTarget(recordedAction(L"b"));
		 },
		 true, {L"a", L"b"}, {true, true, true},
		 {L"SYSTEM Events Agent Match for rule 'rule' : Executing action Recorder"}},
		{"FirstFailsWithoutStopping",
		 [](CEventRule& rule, RecordingEventSink& sink) {
			 rule.addTarget(recordedAction(L"a"));
			 rule.addTarget(recordedAction(L"b"));
			 sink.setResult(L"a", kFailed);
		 },
		 true, {L"a", L"b"}, {true, true, false}, {}},
		{"FirstFailsAndStopsAfterItsFailureAction",
		 [](CEventRule& rule, RecordingEventSink& sink) {
			 rule.addTarget(withFailureAction(recordedAction(L"a", eventtest::kRecorderGuid, true), L"a-failed"));
			 rule.addTarget(recordedAction(L"b"));
			 sink.setResult(L"a", kFailed);
		 },
		 true, {L"a", L"a-failed"}, {false, false, false},
		 {L"SYSTEM Events Agent Stopping rule action execution for 'rule'"}},
		{"AFailingFailureActionLeadsToNothingMore",
		 [](CEventRule& rule, RecordingEventSink& sink) {
			 auto failure = recordedAction(L"a-failed");
			 failure->failureTarget = recordedAction(L"never");
			 auto first = recordedAction(L"a");
			 first->failureTarget = failure;
			 rule.addTarget(first);
			 rule.addTarget(recordedAction(L"b"));
			 sink.setResult(L"a", kFailed);
			 sink.setResult(L"a-failed", kFailed);
		 },
		 true, {L"a", L"a-failed", L"b"}, {true, true, false}, {}},
		{"AFailureActionWithoutItsSink",
		 [](CEventRule& rule, RecordingEventSink& sink) {
			 rule.addTarget(withFailureAction(recordedAction(L"a"), L"a-failed", L"{missing}"));
			 sink.setResult(L"a", kFailed);
		 },
		 true, {L"a"}, {true, true, false},
		 {L"WARN Events Agent Empty sink found in sink list for failure action"}},
		{"ChildEventsThatFailStopTheRule",
		 [](CEventRule& rule, RecordingEventSink& sink) {
			 rule.addTarget(withFailureAction(recordedAction(L"a"), L"a-failed"));
			 rule.addTarget(recordedAction(L"b"));
			 sink.setResult(L"a", withChildren(FAIL_IF_ANY_FAILED));
		 },
		 false, {L"a", L"a-failed"}, {false, false, false},
		 {L"SYSTEM Events Agent Stopping rule action execution for 'rule' on FailIf directive",
		  L"DEBUG Events Agent Start Processing child Events for 'rule'"}},
		{"ChildEventsThatSucceed",
		 [](CEventRule& rule, RecordingEventSink& sink) {
			 rule.addTarget(recordedAction(L"a"));
			 rule.addTarget(recordedAction(L"b"));
			 sink.setResult(L"a", withChildren(FAIL_IF_ANY_FAILED));
		 },
		 true, {L"a", L"b"}, {true, true, true},
		 {L"DEBUG Events Agent Finished Processing child Events for 'rule'"}},
		{"AFailureActionsChildEventsDecideTheResult",
		 [](CEventRule& rule, RecordingEventSink& sink) {
			 rule.addTarget(withFailureAction(recordedAction(L"a", eventtest::kRecorderGuid, true), L"a-failed"));
			 sink.setResult(L"a", kFailed);
			 sink.setResult(L"a-failed", withChildren(FAIL_NEVER));
		 },
		 false, {L"a", L"a-failed"}, {false, false, false},
		 {L"DEBUG Events Agent Stopping Processing child failure Events for  'rule' on FailIf directive"}},
	};
	return cases;
}

class ExecuteRuleActionsTest : public ::testing::TestWithParam<ActionCase> {
protected:
	logtest::LogCapture actions{L"server.events.actions", log4cxx::Level::getDebug()};
};

TEST_P(ExecuteRuleActionsTest, PerformsTheActionsAndJudgesTheOutcomeByFailType)
{
	const ActionCase& c = GetParam();
	const std::array<EventFailType, 3> failTypes{FAIL_NEVER, FAIL_IF_NONE_COMPLETED, FAIL_IF_ANY_FAILED};
	for (std::size_t i = 0; i < failTypes.size(); ++i) {
		actions.clear();
		CLoginEventRule rule(L"{rule}", L"rule");
		auto sink = std::make_shared<RecordingEventSink>();
		c.setUp(rule, *sink);
		const CSystemEvent event(L"User Logged In", std::make_unique<CStringSource>(L"alice"), eventtype::kLogin, 100);
		int childRuns = 0;
		const RuleProcessingCallback children = [&](const std::wstring& agent, const EventRuleList&,
		                                            const EventSinkMap& sinks, EventFailType, SystemEventList list) {
			++childRuns;
			EXPECT_EQ(agent, kAgent);
			EXPECT_EQ(sinks.size(), 1U);
			EXPECT_EQ(list.size(), 1U);
			return c.childrenSucceed;
		};
		const bool outcome = CEventUtil::executeRuleActions(kAgent, rule, EventRuleList(), eventtest::sinkMapOf(sink),
		                                                    event, failTypes[i], children);
		EXPECT_EQ(outcome, c.outcome[i]) << "fail type " << i;
		EXPECT_EQ(sink->actionGuids(), c.performed) << "fail type " << i;
		for (const std::wstring& prefix : c.logPrefixes)
			EXPECT_TRUE(actions.anyStartsWith(prefix)) << std::string(prefix.begin(), prefix.end());
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, ExecuteRuleActionsTest, ::testing::ValuesIn(actionCases()),
                         [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// A sink that throws instead of answering.
class ThrowingSink : public RecordingEventSink {
public:
	EventSinkResult sendEvent(const CSystemEvent& event, EventTargetPtr target, const std::wstring& ruleName,
	                          const EventVariableList& variables, const EventSinkMap& sinks) override
	{
		RecordingEventSink::sendEvent(event, target, ruleName, variables, sinks);
		if (target->guid == L"a")
			throw std::runtime_error("disk on fire");
		return {true, SystemEventList(), FAIL_NEVER};
	}
};

TEST(ExecuteRuleActionsFailures, AnExceptionFromASinkIsTheActionsFailureAndItsFailureActionRuns)
{
	logtest::LogCapture actions{L"server.events.actions", log4cxx::Level::getDebug()};
	CLoginEventRule rule(L"{rule}", L"rule");
	rule.addTarget(withFailureAction(recordedAction(L"a"), L"a-failed"));
	rule.addTarget(recordedAction(L"b"));
	auto sink = std::make_shared<ThrowingSink>();
	const CSystemEvent event(L"User Logged In", std::make_unique<CStringSource>(L"alice"), eventtype::kLogin, 100);
	const RuleProcessingCallback none = [](const std::wstring&, const EventRuleList&, const EventSinkMap&,
	                                       EventFailType, SystemEventList) { return true; };

	EXPECT_FALSE(CEventUtil::executeRuleActions(kAgent, rule, EventRuleList(), eventtest::sinkMapOf(sink), event,
	                                            FAIL_IF_ANY_FAILED, none));
	EXPECT_EQ(sink->actionGuids(), (std::vector<std::wstring>{L"a", L"a-failed", L"b"}));
	EXPECT_EQ(actions.count(L"ERROR Events Agent Action of rule 'rule' through Recorder failed: disk on fire"), 1U);
}

TEST(ExecuteRuleActionsFailures, OnlyRulesWithAFolderScanRunOnTheScanAgent)
{
	CLoginEventRule rule(L"{rule}", L"rule");
	rule.addTarget(recordedAction(L"a"));
	EXPECT_FALSE(CEventUtil::hasFolderScanTarget(rule));
	rule.addTarget(std::make_shared<CScanFolderEventTarget>());
	EXPECT_TRUE(CEventUtil::hasFolderScanTarget(rule));
}

} // namespace
