#pragma once
// Command lines a client sends while a transfer runs. The transfer watches
// the control connection for ABOR; every other line read meanwhile waits
// here, in order, and the session handles it once the transfer has ended.
// The queue holds at most kMaxBytes; a client that sends more than that
// during one transfer is not read any further until the transfer ends.
//
// Lines may carry passwords: everything dropped is wiped first.
// Used by the session's thread only.

#include <cstddef>
#include <deque>
#include <string>

class CFtpCommandQueue
{
public:
	static constexpr std::size_t kMaxBytes = 32768;

	CFtpCommandQueue() = default;
	~CFtpCommandQueue();
	CFtpCommandQueue(const CFtpCommandQueue&) = delete;
	CFtpCommandQueue& operator=(const CFtpCommandQueue&) = delete;

	// Appends a line (without its line end); the text is moved in.
	void push(std::string& line);
	// Takes the oldest line; false when there is none.
	bool pop(std::string& line);
	// Takes out the first ABOR line, leaving the others in order; true when
	// there was one.
	bool takeAbort();
	// Wipes and drops every line.
	void clear();

	bool empty() const { return m_lines.empty(); }
	bool full() const { return m_bytes >= kMaxBytes; }
	std::size_t size() const { return m_lines.size(); }

	// Whether the raw line (Telnet commands before the verb allowed) is ABOR,
	// with or without arguments, in any case.
	static bool isAbort(const std::string& line);

private:
	std::deque<std::string> m_lines;
	std::size_t m_bytes = 0; // the length of all lines held
};
