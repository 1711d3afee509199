#include "Server/Ftp/FtpClientCommand.h"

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
	add(L"REST", &CClientCommand::commandREST);
	add(L"ALLO", &CClientCommand::commandALLO);
	add(L"ABOR", &CClientCommand::commandABOR);
	// ABOR behind the Telnet abort sequence (interrupt process, data mark)
	// as it reads once decoded: the bytes that are no UTF-8 become
	// replacement characters, in windows-1252 the two codes stay.
	add(L"\uFFFD\uFFFD\uFFFDABOR", &CClientCommand::commandABOR);
	add(L"\uFFFD\uFFFD\uFFFD\uFFFDABOR", &CClientCommand::commandABOR);
	add(L"\u00F4\u00F2ABOR", &CClientCommand::commandABOR);
	add(L"MODE", &CClientCommand::commandMODE);
	add(L"TYPE", &CClientCommand::commandTYPE);
	add(L"STRU", &CClientCommand::commandSTRU);
	// END transfer-commands table
	// BEGIN listing table
	add(L"LIST", &CClientCommand::commandLIST);
	add(L"NLST", &CClientCommand::commandNLST);
	add(L"MLSD", &CClientCommand::commandMLSD);
	add(L"MLST", &CClientCommand::commandMLST);
	// END listing table
	// BEGIN file-commands table
	add(L"PWD", &CClientCommand::commandPWD);
	add(L"XPWD", &CClientCommand::commandPWD);
	add(L"CWD", &CClientCommand::commandCWD);
	add(L"XCWD", &CClientCommand::commandCWD);
	add(L"CDUP", &CClientCommand::commandCDUP);
	add(L"XCUP", &CClientCommand::commandCDUP);
	add(L"MKD", &CClientCommand::commandMKD);
	add(L"XMKD", &CClientCommand::commandMKD);
	add(L"RMD", &CClientCommand::commandRMD);
	add(L"XRMD", &CClientCommand::commandRMD);
	add(L"RMDA", &CClientCommand::commandRMDA);
	add(L"DELE", &CClientCommand::commandDELE);
	add(L"RNFR", &CClientCommand::commandRNFR);
	add(L"RNTO", &CClientCommand::commandRNTO);
	add(L"SIZE", &CClientCommand::commandSIZE);
	add(L"MDTM", &CClientCommand::commandMDTM);
	add(L"MFMT", &CClientCommand::commandMFMT);
	add(L"MFCT", &CClientCommand::commandMFCT);
	// END file-commands table
	// BEGIN site-commands table
	add(L"SYST", &CClientCommand::commandSYST);
	add(L"NOOP", &CClientCommand::commandNOOP);
	add(L"STAT", &CClientCommand::commandSTAT);
	add(L"FEAT", &CClientCommand::commandFEAT);
	add(L"HELP", &CClientCommand::commandHELP);
	add(L"SITE", &CClientCommand::commandSITE);
	// END site-commands table
	// BEGIN hash-commands table
	add(L"XMD5", &CClientCommand::commandXMD5);
	add(L"XSHA1", &CClientCommand::commandXSHA1);
	add(L"XSHA256", &CClientCommand::commandXSHA256);
	add(L"XSHA512", &CClientCommand::commandXSHA512);
	add(L"XCRC", &CClientCommand::commandXCRC);
	add(L"HASH", &CClientCommand::commandHASH);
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

void CClientCommand::appendVerbs(std::wstring& text, const wchar_t* prefix, const wchar_t* suffix)
{
	for (const auto& entry : table()) {
		text += prefix;
		text += entry.first;
		text += suffix;
	}
}

bool CClientCommand::hasVerb(const std::wstring& verb)
{
	return table().count(verb) != 0;
}
