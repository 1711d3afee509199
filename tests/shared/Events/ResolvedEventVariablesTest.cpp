// Joining an event's variables with a rule's definitions, and filling
// "{{" name "}}" markers from them.

#include "shared/Events/ResolvedEventVariables.h"

#include <gtest/gtest.h>

namespace {

const EventVariableList kDefinitions{
	{L"LFN", L"File Name", eventvalue::kString, eventvarflag::kPath},
	{L"LPNT", L"Local File Parent Directory", eventvalue::kString, eventvarflag::kPlain},
	{L"U", L"Username", eventvalue::kString, eventvarflag::kPlain},
};

TEST(ResolvedEventVariablesTest, EachEventVariableGetsTheFirstDefinitionOfItsName)
{
	const EventVariablePairs variables{{L"T", L"5"}, {L"LFN", L"a.txt"}, {L"lfn", L"b"}};
	const ResolvedEventVariables resolved = resolveEventVariables(variables, kDefinitions);
	ASSERT_EQ(resolved.size(), 3U);
	EXPECT_EQ(resolved[0].name, L"T");
	EXPECT_FALSE(resolved[0].definition.has_value());
	ASSERT_TRUE(resolved[1].definition.has_value());
	EXPECT_EQ(resolved[1].definition->description, L"File Name");
	EXPECT_FALSE(resolved[2].definition.has_value()); // case counts
}

TEST(ResolvedEventVariablesTest, MarkersAreExpanded)
{
	const ResolvedEventVariables variables =
		resolveEventVariables({{L"LFN", L"a.txt"}, {L"LPNT", L"C:\\in"}, {L"X", L"{{U}}"}, {L"U", L"bob"}},
		                      kDefinitions);
	const struct {
		const wchar_t* text;
		std::int32_t options;
		const wchar_t* expected;
	} cases[] = {
		{L"{{LPNT}}/{{LFN}} done", 0, L"C:\\in/a.txt done"},
		{L"{{LPNT}}/{{LFN}}", kExpandEscapeFileNames, L"C%3A%5Cin/a.txt"},
		{L"{{LFN}}{{LFN}}", 0, L"a.txta.txt"},
		{L"{{missing}} {{LFN}}", 0, L"{{missing}} a.txt"},
		{L"{ LFN }", 0, L"{ LFN }"},
		{L"{{X}}", 0, L"bob"}, // a marker a value brings in is filled by a later variable
		{L"", 0, L""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(expandEventVariables(c.text, variables, c.options), c.expected) << c.text;
}

TEST(ResolvedEventVariablesTest, AValueHoldingItsOwnMarkerIsNotExpandedAgain)
{
	const ResolvedEventVariables variables = resolveEventVariables({{L"U", L"{{U}}x"}}, kDefinitions);
	EXPECT_EQ(expandEventVariables(L"{{U}}-{{U}}", variables, 0), L"{{U}}x-{{U}}x");
}

TEST(ResolvedEventVariablesTest, MarkersAndIncludedVariables)
{
	EXPECT_TRUE(hasVariableMarker(L"a{{b"));
	EXPECT_FALSE(hasVariableMarker(L"{"));
	EXPECT_FALSE(hasVariableMarker(L"{ {"));

	EXPECT_TRUE(isVariableIncluded({}, L"T"));
	EXPECT_FALSE(isVariableIncluded({L""}, L"T"));
	EXPECT_TRUE(isVariableIncluded({L"U", L"T"}, L"T"));
	EXPECT_FALSE(isVariableIncluded({L"U", L"t"}, L"T"));

	CEventVariable found{L"keep", L"", 0, 1};
	EXPECT_FALSE(findEventVariableValue(L"lfn", kDefinitions, found));
	EXPECT_EQ(found.name, L"keep");
	EXPECT_TRUE(findEventVariableValue(L"LFN", kDefinitions, found));
	EXPECT_EQ(found.flags, eventvarflag::kPath);
	EXPECT_EQ(getVariableTypeText(CEventVariable{L"x", L"", eventvalue::kSchedule, 1}), L"");
	EXPECT_EQ(getVariableTypeText(CEventVariable{L"x", L"", eventvalue::kDateFilterString, 1}), L"Date Filter String");
}

} // namespace
