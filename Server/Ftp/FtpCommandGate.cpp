#include "Server/Ftp/FtpCommandGate.h"

#include "shared/Common/StringUtil.h"

#include <set>
#include <string>

namespace {

using VerbSet = std::set<std::wstring, CaseInsensitiveLess>;

const VerbSet& verbsBeforeTls()
{
	// FEAT tells a client whether AUTH TLS is offered before it asks.
	static const VerbSet verbs{L"auth", L"prot", L"pbsz", L"help", L"adat", L"quit", L"host", L"feat"};
	return verbs;
}

const VerbSet& verbsBeforeLogin()
{
	static const VerbSet verbs{L"user", L"pass", L"pbsz", L"auth", L"prot", L"help", L"quit", L"host", L"feat"};
	return verbs;
}

// OPTS UTF8 ON / OFF: a client may choose its character set at any time.
bool isUtf8Choice(std::wstring_view verb, std::wstring_view arguments)
{
	return equalsIgnoreCase(verb, L"OPTS")
		&& (equalsIgnoreCase(arguments, L"UTF8 ON") || equalsIgnoreCase(arguments, L"UTF8 OFF"));
}

} // namespace

namespace ftpgate {

bool isCommandAllowedBeforeTls(std::wstring_view verb, std::wstring_view arguments)
{
	return verbsBeforeTls().count(verb) != 0 || isUtf8Choice(verb, arguments);
}

bool isCommandAllowedBeforeLogin(std::wstring_view verb, std::wstring_view arguments)
{
	return verbsBeforeLogin().count(verb) != 0 || isUtf8Choice(verb, arguments);
}

} // namespace ftpgate
