#pragma once
// The bytes of an FTP control connection that have arrived but not yet been
// handled, cut into command lines. A line ends at the first carriage return
// of the buffer when a line feed follows it; a carriage return followed by
// anything else keeps the buffer incomplete until the size limit ends the
// session. Handled bytes are wiped, since command lines carry passwords.
//
// Used by one session thread only.

#include <cstddef>
#include <string>

class CFtpLineBuffer
{
public:
	// More unfinished bytes than this end the session.
	static constexpr std::size_t kMaxPending = 32768;

	enum class Next
	{
		Line,       // a complete line (without its CR LF) was taken
		Incomplete, // wait for more bytes
		Overflow,   // no line end within the limit
	};

	CFtpLineBuffer() = default;
	~CFtpLineBuffer();
	CFtpLineBuffer(const CFtpLineBuffer&) = delete;
	CFtpLineBuffer& operator=(const CFtpLineBuffer&) = delete;

	void append(const char* data, std::size_t length);
	// Takes the next complete line out of the buffer.
	Next next(std::string& line);
	// Wipes and forgets everything pending.
	void clear();
	std::size_t size() const { return m_pending.size(); }
	bool empty() const { return m_pending.empty(); }

private:
	std::string m_pending;
};

// Overwrites the text's characters before it is released.
void wipeText(std::string& text);
void wipeText(std::wstring& text);
