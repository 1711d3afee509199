#pragma once
// The FTP command table: one process-wide map from an upper-case verb to
// the handler that serves it. The table is built once, on first use, and
// only read afterwards, so sessions consult it without a lock. Transfers
// (RETR, STOR, STOU, APPE) are not in it: the session handles them itself.
//
// A handler runs on its session's thread, puts its complete reply (one or
// more CR LF terminated lines) into the result and returns whether the
// command succeeded. A handler that must reply before it acts (AUTH, CCC,
// QUIT) sends that reply itself and clears the result's send flag.

#include "shared/Net/ConnectionEndpoint.h"

#include <cstddef>
#include <string>

class CFtpUser;
class CIPAddress;

// The outcome of one handler call.
class CCommandResult
{
public:
	std::wstring reply;  // the complete reply; empty until a handler sets it
	bool send = true;    // false when the handler has already replied itself

	void clearSend() { send = false; }
};

class CClientCommand
{
public:
	using Handler = bool (*)(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);

	// Builds the table (once; later calls change nothing).
	static void registerCommands();
	// Runs the handler of the verb: true when there is one (it has run),
	// false with the result untouched when the verb is not in the table.
	static bool execute(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	// The number of verbs in the table.
	static std::size_t size();

	// ---- login and session
	static bool commandUSER(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandPASS(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandACCT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandREIN(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandQUIT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandHOST(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandLANG(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandCSID(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandCLNT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandOPTS(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);

	// ---- channel security
	static bool commandAUTH(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandPBSZ(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandPROT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandCCC(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandADAT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);

	// ---- data ports
	static bool commandPASV(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandEPSV(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandPORT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandEPRT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);

	// BEGIN transfer-commands handlers
	// END transfer-commands handlers

	// BEGIN listing handlers
	// END listing handlers

	// BEGIN file-commands handlers
	// END file-commands handlers

	// BEGIN site-commands handlers
	// END site-commands handlers

	// BEGIN hash-commands handlers
	// END hash-commands handlers

	// The endpoint of a PORT argument "h1,h2,h3,h4,p1,p2"; true when it is
	// well formed and passes checkEndPoint.
	static bool getEndpointFromPORTCommand(CFtpUser& session, const std::wstring& arguments,
		CConnectionEndpoint& endpoint, const CIPAddress& client);
	// The endpoint of an EPRT argument "|protocol|address|port|"; sets the
	// reply line whatever the outcome; true when the endpoint may be used.
	static bool getEndpointFromEPRTCommand(CFtpUser& session, const std::wstring& arguments,
		CConnectionEndpoint& endpoint, const CIPAddress& client, std::wstring& reply);
	// Whether the session may open a data connection to the endpoint: the
	// client's own address above port 1024 always; reserved ports only when
	// they are not denied; another host only when server-to-server
	// transfers are not denied.
	static bool checkEndPoint(CFtpUser& session, const CConnectionEndpoint& endpoint, const CIPAddress& client);
};
