// Linked into every test program: when no test of a run passed and none
// failed (every one was skipped, or none ran), the run ends with a line CTest
// knows, so the suite shows as skipped. A run in which every test failed
// also passes none: it must show as failed, which the summary line of the
// test framework alone cannot tell apart.

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr char kSkippedRunLine[] = "[ QUILLMAR  ] no test of this run passed or failed";

class SkippedRunMarker : public ::testing::EmptyTestEventListener {
	void OnTestProgramEnd(const ::testing::UnitTest& run) override
	{
		if (run.successful_test_count() == 0 && run.failed_test_count() == 0)
			std::printf("%s\n", kSkippedRunLine);
	}
};

// Registered before the test framework's main runs the tests.
[[maybe_unused]] const bool g_registered = [] {
	::testing::UnitTest::GetInstance()->listeners().Append(new SkippedRunMarker);
	return true;
}();

} // namespace
