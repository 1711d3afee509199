#pragma once

// The diagnostic contexts that say where a log line came from. The nested
// context of a thread holds "server" for server-wide work or the session
// number for a client session; the mapped context holds the client's
// address, user name and session text under the keys below.
//
//   CLogContextScope scope(L"server");                  // an agent's work
//   CLogContextScope scope(sessionId, true, false);     // a listener opening a session
//   putLogContext(kLogContextClientIp, address);        // a session's client

#include <string>

inline const std::wstring kLogContextClientIp = L"client.ip";
inline const std::wstring kLogContextClientUser = L"client.user";
inline const std::wstring kLogContextClientSession = L"client.session";

// Puts the value (control characters escaped, see LogTextEscape.h) under
// the key into the calling thread's mapped context; an empty value removes
// the key.
void putLogContext(const std::wstring& key, const std::wstring& value);

// Sets the calling thread's nested context for the block it lives in; at
// its end the pushed entry is popped, a replaced entry is pushed back, the
// nested context is removed when asked, and the whole mapped context is
// cleared. Nested scopes on one thread undo in reverse order.
class CLogContextScope
{
public:
	// Pushes the text; removes the nested context at the end.
	explicit CLogContextScope(const std::wstring& context);

	// With replace, first pops the current top entry (pushed back at the
	// end when there was one); with remove, removes the nested context at
	// the end. Then pushes the number in unsigned decimal.
	CLogContextScope(unsigned long sessionNumber, bool replace, bool remove);

	~CLogContextScope();

	CLogContextScope(const CLogContextScope&) = delete;
	CLogContextScope& operator=(const CLogContextScope&) = delete;

private:
	std::wstring saved;        // the entry popped at construction, empty when none
	bool restoreSaved = false; // push `saved` back at the end
	bool removeContext = false; // remove the thread's nested context at the end
};
