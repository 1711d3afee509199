#include "shared/Common/LogTextEscape.h"
#include "shared/Common/LogContextScope.h"

#include <gtest/gtest.h>

#include <log4cxx/mdc.h>

#include <string>

namespace {

TEST(LogTextEscapeTest, ControlCharactersBecomeEscapesAndTheRestStays)
{
	struct Case
	{
		std::wstring text;
		std::wstring escaped;
	};
	const Case cases[] = {
		{L"plain text, a path C:\\dir and ünïcödé", L"plain text, a path C:\\dir and ünïcödé"},
		{L"a\rb", L"a\\rb"},
		{L"a\nb", L"a\\nb"},
		{L"a\r\nb", L"a\\r\\nb"},
		{L"tab\there", L"tab\\there"},
		{std::wstring(L"nul\0end", 7), L"nul\\x00end"},
		{L"\x1b[31mred", L"\\x1b[31mred"},
		{L"del\x7f", L"del\\x7f"},
		{L"c1\x85next", L"c1\\x85next"},
		{L"line\u2028separator\u2029", L"line\\u2028separator\\u2029"},
		{L"\u202Eevil", L"\\u202eevil"},
		{L"\u2066isolate\u2069", L"\\u2066isolate\\u2069"},
		{L"", L""},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(escapeLogText(c.text), c.escaped);
		std::wstring storage;
		const std::wstring& safe = logSafeText(c.text, storage);
		EXPECT_EQ(safe, c.escaped);
		// Clean text is handed back as it is, without a copy.
		EXPECT_EQ(&safe == &c.text, c.text == c.escaped);
	}
}

TEST(LogTextEscapeTest, MappedContextValuesAreEscapedAndEmptyOnesRemoved)
{
	putLogContext(kLogContextClientUser, L"eve\r\nINFO forged");
	EXPECT_EQ(log4cxx::MDC::get(kLogContextClientUser), L"eve\\r\\nINFO forged");
	putLogContext(kLogContextClientUser, L"");
	EXPECT_EQ(log4cxx::MDC::get(kLogContextClientUser), L"");
}

} // namespace
