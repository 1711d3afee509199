#pragma once
// The bytes of an FTP control connection that have arrived but not yet been
// handled, cut into command lines. A line ends at a line feed; a carriage
// return right before it belongs to the line end (CR LF), one anywhere else
// is part of the line. So CR LF and a bare LF both end a line, and a CR at
// the end of one read completes its line when the LF comes in the next.
// Unfinished bytes beyond the size limit end the session. Handled bytes are
// wiped, since command lines carry passwords.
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
		Line,       // a complete line (without its line end) was taken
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
	// The bytes not yet taken as lines.
	std::size_t size() const { return m_pending.size() - m_taken; }
	bool empty() const { return size() == 0; }

private:
	// Wipes the bytes already taken and moves the rest to the front.
	void dropTaken();

	std::string m_pending;
	std::size_t m_taken = 0; // bytes at the front already handed out as lines
};

// Overwrites the text's characters before it is released.
void wipeText(std::string& text);
void wipeText(std::wstring& text);
