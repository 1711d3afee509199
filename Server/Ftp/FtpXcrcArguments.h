#pragma once
// The parsed argument of XCRC: a file name (in double quotes when it holds
// blanks) followed by up to two decimal offsets.
//
//   XCRC name          the CRC of the whole file
//   XCRC name end      the CRC of the bytes before end
//   XCRC name start end the CRC of the bytes from start up to end

#include <cstdint>
#include <string>

struct CXcrcArguments
{
	std::wstring errorText;       // empty when parsing succeeded
	std::uint64_t endOffset = 0;  // 0 when absent: the end of the file
	std::uint64_t startOffset = 0;
	std::wstring fileName;        // trimmed of blanks, tabs, line ends and double quotes
	bool ok = false;
};
