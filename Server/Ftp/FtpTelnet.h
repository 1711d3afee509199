#pragma once
// The Telnet commands a client may put before a command line. RFC 959 asks
// a client that aborts a transfer to send Telnet "Interrupt Process" and
// "Synch" (IAC IP IAC DM, the Synch as urgent data) before ABOR; clients
// also send ABOR itself as urgent data. The control connection keeps urgent
// bytes in the stream, so they all arrive as bytes before the verb. (The
// command table knows the decoded forms of the prefixed ABOR; the abort
// watch of a running transfer looks at the raw line.)

#include <cstddef>
#include <string_view>

namespace ftptelnet {

inline constexpr unsigned char kInterpretAsCommand = 0xFF; // IAC
inline constexpr unsigned char kInterruptProcess = 0xF4;   // IP
inline constexpr unsigned char kDataMark = 0xF2;           // DM, the end of a Synch
// Telnet command codes (and IAC itself) are the bytes from here up.
inline constexpr unsigned char kFirstCommandCode = 0xF0;

// How many Telnet command bytes (IAC and the command codes) open the line.
// A verb is plain text, so none of these bytes can begin a real command.
std::size_t leadingCommandBytes(std::string_view line);

} // namespace ftptelnet
