#include "shared/SSH/SshIdentification.h"

#include "shared/SSH/SshPacketReader.h"
#include "shared/Security/SSLUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

bool isSshIdentification(std::string_view line)
{
    return startsWith(line, ssh::kIdentPrefixSsh2) || startsWith(line, ssh::kIdentPrefixSsh199);
}

} // namespace

namespace ssh {

std::string serverIdentification(bool maskServerIdentifier)
{
    if (maskServerIdentifier)
        return "SSH-2.0-SshServer";
    if (CSSLUtils::isFIPSModeEnabled())
        return "SSH-2.0-QuillmarFTPServer_2024 FIPS";
    return "SSH-2.0-QuillmarFTPServer_2024";
}

std::pair<std::wstring, bool> guessClientProtocol(const std::string& line)
{
    // TLS handshake records of SSL 3.0 and TLS 1.0 to 1.3.
    static const std::array<std::string_view, 5> tlsRecords = {
        std::string_view("\x16\x03\x01", 3), std::string_view("\x16\x03\x02", 3), std::string_view("\x16\x03\x03", 3),
        std::string_view("\x16\x03\x04", 3), std::string_view("\x16\x03\x00", 3)};
    for (const std::string_view record : tlsRecords)
        if (line.find(record) != std::string::npos)
            return {L" (looks like a TLS-based protocol) ", true};
    for (const char* method : {"GET", "POST", "HEAD", "TRACE", "PUT", "CONNECT", "DELETE", "PATCH"})
        if (startsWithNoCase(line, method))
            return {L" (looks like HTTP) ", true};
    if (isSshIdentification(line))
        return {L" (looks like SSH2) ", true};
    return {L" (unknown protocol) ", false};
}

bool isPrintableLine(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; });
}

} // namespace ssh

SshStatus CSSHPacketReader::readVersion(std::string& line)
{
    if (m_identificationReceived)
        return SshStatus::AlreadyDone;
    if (m_input.empty())
        return SshStatus::Incomplete;
    line.assign(m_input.begin(), m_input.end());
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) {
        // A CR whose LF has not arrived yet waits for it: the line ends at
        // CR LF or a bare LF, and the next byte belongs to the first packet.
        if (line[end] == '\r' && end + 1 == line.size())
            return SshStatus::Incomplete;
        const std::size_t terminator = line[end] == '\r' && line[end + 1] == '\n' ? 2 : 1;
        consume(m_input, end + terminator);
        line.resize(end);
        if (end + terminator > ssh::kMaxIdentificationLine || !isSshIdentification(line))
            return SshStatus::Failed;
        m_identificationReceived = true;
        return SshStatus::Complete;
    }
    if (line.size() >= ssh::kMaxIdentificationLine)
        return SshStatus::Failed;
    if (line.size() < 7 || startsWith(line, ssh::kIdentPrefixSsh2) ||
        (line.size() >= 8 && startsWith(line, ssh::kIdentPrefixSsh199)))
        return SshStatus::Incomplete;
    return SshStatus::Failed;
}
