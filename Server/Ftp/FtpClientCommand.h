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
class CRootedPath;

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
	static bool commandREST(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandALLO(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandABOR(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandMODE(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandTYPE(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandSTRU(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	// END transfer-commands handlers

	// BEGIN listing handlers
	static bool commandLIST(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandNLST(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandMLSD(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandMLST(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	// END listing handlers

	// BEGIN file-commands handlers
	static bool commandPWD(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandCWD(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandCDUP(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandMKD(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandRMD(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandRMDA(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandDELE(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandRNFR(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandRNTO(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandSIZE(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandMDTM(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandMFMT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandMFCT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);

	// Results of setFileTimes.
	static constexpr int kFileTimesSet = 0;
	static constexpr int kFileTimesNotFound = 1;
	static constexpr int kFileTimesInvalidTime = 2;
	static constexpr int kFileTimesOnRoot = 3; // used by the callers, never returned
	static constexpr int kFileTimesFailed = 4;

	// Sets the given times (each optional) of the file or folder at the path
	// (a link followed beneath its root). The texts are FTP time values, read
	// as UTC or, without timesAreUtc, as the server's local time. A time that
	// does not parse is skipped while another one parses. The result is one
	// of kFileTimes*; errorText says why it failed.
	static int setFileTimes(const CRootedPath& path, const std::wstring* creationTime,
		const std::wstring* modifyTime, const std::wstring* accessTime, bool timesAreUtc, std::wstring& errorText);
	// END file-commands handlers

	// BEGIN site-commands handlers
	static bool commandSYST(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandNOOP(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandSTAT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandFEAT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandHELP(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandSITE(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	// SITE ZONE: the server's offset from UTC; later listings and MDTM use
	// the server's local time.
	static bool commandSITE_ZONE(CFtpUser& session, CCommandResult& result);
	// SITE UTIME with the argument's words, "utime" first.
	static bool commandSITE_UTIME(CFtpUser& session, const std::wstring* words, std::size_t count,
		CCommandResult& result);
	// Appends prefix + verb + suffix for every verb of the table, aliases
	// included, in the table's own enumeration order.
	static void appendVerbs(std::wstring& text, const wchar_t* prefix, const wchar_t* suffix);
	// Whether the verb, exactly as given, is in the table.
	static bool hasVerb(const std::wstring& verb);
	// END site-commands handlers

	// BEGIN hash-commands handlers
	// Digests and CRC-32 of files the user may download (FtpHashCommands.cpp).
	static bool commandHASH(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandXMD5(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandXSHA1(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandXSHA256(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandXSHA512(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	static bool commandXCRC(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
		CCommandResult& result);
	// The XCRC argument "name [[start] end]" (the name in double quotes when
	// it holds blanks) as its record (Server/FtpXcrcArguments.h); on failure
	// ok is false and the error text says why.
	static void parseXcrcArguments(const std::wstring& arguments, struct CXcrcArguments& parsed);
	// A run of decimal digits as an offset; false (offset 0) when it is empty
	// or does not fit 64 bits.
	static bool parseXcrcOffset(const std::wstring& digits, std::uint64_t& offset);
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
