#include "Server/FtpClientCommand.h"

#include <unordered_map>

namespace {

using Table = std::unordered_map<std::wstring, CClientCommand::Handler>;

Table buildTable()
{
	Table table;
	const auto add = [&table](const wchar_t* verb, CClientCommand::Handler handler) { table[verb] = handler; };
	add(L"USER", &CClientCommand::commandUSER);
	add(L"PASS", &CClientCommand::commandPASS);
	add(L"ACCT", &CClientCommand::commandACCT);
	add(L"LANG", &CClientCommand::commandLANG);
	add(L"PASV", &CClientCommand::commandPASV);
	add(L"P@SV", &CClientCommand::commandPASV);
	add(L"EPSV", &CClientCommand::commandEPSV);
	add(L"PORT", &CClientCommand::commandPORT);
	add(L"EPRT", &CClientCommand::commandEPRT);
	add(L"AUTH", &CClientCommand::commandAUTH);
	add(L"ADAT", &CClientCommand::commandADAT);
	add(L"PROT", &CClientCommand::commandPROT);
	add(L"OPTS", &CClientCommand::commandOPTS);
	add(L"QUIT", &CClientCommand::commandQUIT);
	add(L"CSID", &CClientCommand::commandCSID);
	add(L"CLNT", &CClientCommand::commandCLNT);
	add(L"CCC", &CClientCommand::commandCCC);
	add(L"PBSZ", &CClientCommand::commandPBSZ);
	add(L"REIN", &CClientCommand::commandREIN);
	add(L"HOST", &CClientCommand::commandHOST);
	// BEGIN transfer-commands table
	// END transfer-commands table
	// BEGIN listing table
	// END listing table
	// BEGIN file-commands table
	// END file-commands table
	// BEGIN site-commands table
	// END site-commands table
	// BEGIN hash-commands table
	// END hash-commands table
	return table;
}

// Built on first use (thread-safe static initialisation), never changed.
const Table& table()
{
	static const Table commands = buildTable();
	return commands;
}

} // namespace

void CClientCommand::registerCommands()
{
	table();
}

bool CClientCommand::execute(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
	CCommandResult& result)
{
	const auto found = table().find(verb);
	if (found == table().end())
		return false;
	found->second(session, verb, arguments, result);
	return true;
}

std::size_t CClientCommand::size()
{
	return table().size();
}
