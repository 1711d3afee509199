#include "Server/Ftp/FtpCommandGate.h"

#include <gtest/gtest.h>

namespace {

TEST(FtpCommandGateTest, VerbsBeforeTlsAndBeforeLogin)
{
	struct Case
	{
		const wchar_t* verb;
		const wchar_t* arguments;
		bool beforeTls;
		bool beforeLogin;
	};
	const Case cases[] = {
		{L"AUTH", L"TLS", true, true},
		{L"auth", L"TLS", true, true},
		{L"PBSZ", L"0", true, true},
		{L"PROT", L"P", true, true},
		{L"QUIT", L"", true, true},
		{L"HELP", L"", true, true},
		{L"HOST", L"example", true, true},
		{L"ADAT", L"", true, false},
		{L"USER", L"bob", false, true},
		{L"PASS", L"x", false, true},
		{L"OPTS", L"UTF8 ON", true, true},
		{L"OPTS", L"utf8 off", true, true},
		{L"OPTS", L"UTF8", false, false},
		{L"OPTS", L"HASH SHA-1", false, false},
		{L"NOOP", L"", false, false},
		{L"FEAT", L"", true, true},
		{L"feat", L"", true, true},
		{L"OPTS", L"MLST type;", false, false},
		{L"CCC", L"", false, false},
		{L"CLNT", L"x", false, false},
		{L"", L"", false, false},
		{L"AUTHX", L"", false, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(ftpgate::isCommandAllowedBeforeTls(c.verb, c.arguments), c.beforeTls) << c.verb << L" " << c.arguments;
		EXPECT_EQ(ftpgate::isCommandAllowedBeforeLogin(c.verb, c.arguments), c.beforeLogin)
			<< c.verb << L" " << c.arguments;
	}
}

} // namespace
