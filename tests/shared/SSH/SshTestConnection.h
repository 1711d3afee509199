#pragma once
// An SSH connection without a socket for tests: every packet handed to the
// writer is recorded with its name and sequence number instead of sent.

#include "shared/SSH/SshConnection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sshtest {

struct WrittenPacket {
    std::wstring name;
    CSshPayload::Bytes bytes;
    std::uint32_t sequence = 0;
};

class RecordingConnection : public CSshConnection {
public:
    RecordingConnection() : CSshConnection(CSshSettings{}, {}) {}

    std::vector<WrittenPacket> written;
    bool writeSucceeds = true;

protected:
    bool writePacket(const std::wstring& messageName, const CSshPacket& packet, std::uint32_t sequence) override
    {
        written.push_back({messageName, packet.payload() ? packet.payload()->bytes() : CSshPayload::Bytes{}, sequence});
        return writeSucceeds;
    }
};

} // namespace sshtest
