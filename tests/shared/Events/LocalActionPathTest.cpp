// Local paths of rule actions filled from event variables: a value names
// things inside the folder the administrator's text gives and never leads
// out of it.

#include "shared/Events/LocalActionPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PathCase {
	const char* name;
	std::wstring text;
	std::wstring value;  // of U (a plain variable) or P (a path variable)
	bool pathVariable;
	bool ok;
	std::wstring path;   // expected when ok
};

ResolvedEventVariables variablesFor(const PathCase& c)
{
	const EventVariableList definitions{CEventVariable(L"U", L"user", eventvalue::kString, eventvarflag::kPlain),
	                                    CEventVariable(L"P", L"path", eventvalue::kString, eventvarflag::kPath)};
	return resolveEventVariables({{c.pathVariable ? L"P" : L"U", c.value}}, definitions);
}

const std::vector<PathCase>& pathCases()
{
	static const std::vector<PathCase> cases = {
		{"Semicolon", L"/srv/archive/{{U}}", L";", false, true, L"/srv/archive/;"},
		{"ShellText", L"/srv/archive/{{U}}", L"$(x)", false, true, L"/srv/archive/$(x)"},
		{"EncodedSlashStaysText", L"/srv/archive/{{U}}", L"%2F", false, true, L"/srv/archive/%2F"},
		{"DotDotIsAName", L"/srv/archive/{{U}}", L"..", false, true, L"/srv/archive/%2E%2E"},
		{"DotDotWithSlash", L"/srv/archive/{{U}}", L"../etc", false, true, L"/srv/archive/%2E%2E%2Fetc"},
		{"SlashIsEscaped", L"/srv/archive/{{U}}", L"a/b", false, true, L"/srv/archive/a%2Fb"},
		{"BackslashIsEscaped", L"/srv/archive/{{U}}", L"a\\b", false, true, L"/srv/archive/a%5Cb"},
		{"AdministratorsBackslashesSeparate", L"\\srv\\archive\\{{U}}", L"x", false, true, L"/srv/archive/x"},
		{"PathValueKeepsFolders", L"/srv/archive/{{P}}", L"in/x.txt", true, true, L"/srv/archive/in/x.txt"},
		{"PathValueDotDotEscaped", L"/srv/archive/{{P}}", L"sub/../../x", true, true,
		 L"/srv/archive/sub/%2E%2E/%2E%2E/x"},
		{"PathValueBackslashIsAName", L"/srv/archive/{{P}}", L"a\\..\\b", true, true, L"/srv/archive/a\\..\\b"},
		{"PathValueAbsoluteStaysInside", L"/srv/archive/{{P}}", L"/etc/passwd", true, true,
		 L"/srv/archive/etc/passwd"},
		{"WholePathFromAVariable", L"{{P}}", L"/srv/in/x.txt", true, true, L"/srv/in/x.txt"},
		{"NulRefused", L"/srv/archive/{{U}}", std::wstring(L"a\0b", 3), false, false, L""},
		{"TextClimbingOutAfterTheMarker", L"/srv/archive/{{U}}/../../x", L"y", false, false, L""},
		{"NoMarker", L"/srv/archive/../fixed", L"y", false, true, L"/srv/fixed"},
	};
	return cases;
}

class LocalActionPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(LocalActionPathTest, StaysInsideTheFolderTheTextNames)
{
	const PathCase& c = GetParam();
	const LocalActionPath result = expandLocalActionPath(c.text, variablesFor(c));
	EXPECT_EQ(result.ok, c.ok);
	if (c.ok) {
		EXPECT_EQ(result.path, c.path);
		EXPECT_TRUE(result.reason.empty());
	} else {
		EXPECT_TRUE(result.path.empty());
		EXPECT_FALSE(result.reason.empty());
	}
}

INSTANTIATE_TEST_SUITE_P(Values, LocalActionPathTest, ::testing::ValuesIn(pathCases()),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

} // namespace
