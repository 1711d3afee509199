#pragma once
// Time values as text the tests compare.

#include "platform/SystemTime.h"

#include <cwchar>
#include <string>

namespace timetest {

// Every field of the time: "2024-07-15 10:00:00.000".
inline std::wstring fieldsText(const SYSTEMTIME& t)
{
	wchar_t buffer[64];
	std::swprintf(buffer, 64, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
		t.wSecond, t.wMilliseconds);
	return buffer;
}

} // namespace timetest
