#pragma once

// Helpers for the tests of the logging layer: the capturing appender, a
// fresh temporary folder and whole-file reads and writes.

#include "tests/TestFiles.h"
#include "tests/shared/Common/LogTestAppender.h"

namespace logtest
{

using testfiles::readFile;
using testfiles::TempDir;
using testfiles::writeFile;

} // namespace logtest
