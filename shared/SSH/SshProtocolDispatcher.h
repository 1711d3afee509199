#pragma once
// Turns each received SSH message into a call of its handler, and is the one
// road by which every outgoing message of a session is numbered and sent.
// Its two 256-entry tables (handlers and message names) are built once, on
// first use, and only read afterwards; everything else runs on the
// connection's thread.

#include "shared/SSH/SshCommandResult.h"
#include "shared/SSH/SshPacket.h"
#include "shared/SSH/SshPayload.h"

#include <cstdint>
#include <string>

class CSshConnection;

class CSshProtocolDispatcher {
public:
    using Handler = bool (*)(CSshConnection*, const SshPayloadPtr&, CSshCommandResult&);

    // Builds both tables; later calls do nothing.
    static void initTables();

    // Routes one received or self-posted message; true when a handler ran.
    static bool handleRequest(CSshConnection* connection, const SshPayloadPtr& payload, CSshCommandResult& result);
    // Sends one message; after a DISCONNECT the connection is closed whatever
    // the send result. True when the packet was written.
    static bool sendPacket(CSshConnection* connection, CSshPacket& packet);
    // Sends a DISCONNECT with the reason and description, logged at ERROR.
    static void disconnect(CSshConnection* connection, std::uint32_t reasonCode, const std::wstring& description);

    // The next local channel id of the process: 16, 32, 48, ...
    static std::uint32_t allocateChannelId();

    // The log name of a message number ("SSH2_MSG_KEXINIT", or its decimal text).
    static const std::wstring& messageName(std::uint8_t number);

    static bool cmdDisconnect(CSshConnection* connection, const SshPayloadPtr& payload, CSshCommandResult& result);
    static bool cmdIgnore(CSshConnection* connection, const SshPayloadPtr& payload, CSshCommandResult& result);
    static bool cmdUnimplementedHandler(CSshConnection* connection, const SshPayloadPtr& payload,
                                        CSshCommandResult& result);
    static bool cmdDebugRequest(CSshConnection* connection, const SshPayloadPtr& payload, CSshCommandResult& result);
    static bool cmdGlobalRequest(CSshConnection* connection, const SshPayloadPtr& payload, CSshCommandResult& result);
};
