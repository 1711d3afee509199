#pragma once
// Runs a function in a forked child and returns its exit status, so a test
// can change process-wide state (limits, named objects) without touching
// the test process.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The child's exit status (the function's result, 0 to 255); -1 when it
// could not run or did not exit normally.
template <typename Fn>
int inChild(Fn fn)
{
	const pid_t child = ::fork();
	if (child == 0)
		::_exit(fn());
	int status = 0;
	if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

} // namespace testsupport
