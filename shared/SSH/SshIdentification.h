#pragma once
// The identification lines SSH peers exchange before any binary packet
// (RFC 4253 section 4.2): the server's own line, and the guess of what a
// client that sent something else was speaking, for the log. The client's
// line is taken from the received bytes by CSSHPacketReader::readVersion.

#include <cstddef>
#include <string>
#include <utility>

namespace ssh {

inline constexpr const char* kIdentPrefixSsh2 = "SSH-2.0";
inline constexpr const char* kIdentPrefixSsh199 = "SSH-1.99";
// RFC 4253 section 4.2: the line, CR LF included, is at most 255 bytes.
inline constexpr std::size_t kMaxIdentificationLine = 255;

// "SSH-2.0-SshServer" when the identifier is masked, else the product's
// line, marked " FIPS" in FIPS mode. Sent followed by CR LF.
std::string serverIdentification(bool maskServerIdentifier);

// What a refused first line looks like: the text (blank before and after)
// and whether the protocol was recognised.
std::pair<std::wstring, bool> guessClientProtocol(const std::string& line);

// Whether every byte is printable in the C locale.
bool isPrintableLine(const std::string& line);

} // namespace ssh
