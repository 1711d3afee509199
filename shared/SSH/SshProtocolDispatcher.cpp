#include "shared/SSH/SshProtocolDispatcher.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/SshConnection.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshPayloadReader.h"
#include "shared/SSH/TransportMessages.h"

#include <array>
#include <atomic>
#include <stdexcept>

namespace {

constexpr std::int32_t kCommandExecuting = 1;
constexpr std::int32_t kCommandIdle = 2;
constexpr std::uint32_t kFirstChannelId = 16;
constexpr std::uint32_t kChannelIdStep = 16;

// Every local channel id of the process comes from here (atomic add only).
std::atomic<std::uint32_t> g_nextChannelId{kFirstChannelId};

struct MessageTables {
    std::array<CSshProtocolDispatcher::Handler, 256> handlers{};
    std::array<std::wstring, 256> names;

    MessageTables()
    {
        using D = CSshProtocolDispatcher;
        const auto entry = [this](std::uint8_t number, const wchar_t* name, D::Handler handler) {
            names[number] = name;
            handlers[number] = handler;
        };
        entry(ssh::kMsgDisconnect, L"SSH2_MSG_DISCONNECT", &D::cmdDisconnect);
        entry(ssh::kMsgIgnore, L"SSH2_MSG_IGNORE", &D::cmdIgnore);
        entry(ssh::kMsgUnimplemented, L"SSH2_MSG_UNIMPLEMENTED", &D::cmdUnimplementedHandler);
        entry(ssh::kMsgDebug, L"SSHS_MSG_DEBUG", &D::cmdDebugRequest);
        entry(ssh::kMsgServiceRequest, L"SSH2_MSG_SERVICE_REQUEST", nullptr);
        entry(ssh::kMsgServiceAccept, L"SSH2_MSG_SERVICE_ACCEPT", nullptr);
        entry(ssh::kMsgKexInit, L"SSH2_MSG_KEXINIT", nullptr);
        entry(ssh::kMsgNewKeys, L"SSH2_MSG_NEWKEYS", nullptr);
        entry(ssh::kMsgKexDhInit, L"SSH2_MSG_KEXDH_INIT", nullptr);
        entry(ssh::kMsgKexDhReply, L"SSH2_MSG_KEXDH_REPLY", nullptr);
        entry(ssh::kMsgKexDhGexInit, L"SSH2_MSG_KEX_DH_GEX_INIT", nullptr);
        entry(ssh::kMsgKexDhGexReply, L"SSH2_MSG_KEX_DH_GEX_REPLY", nullptr);
        entry(ssh::kMsgKexDhGexRequest, L"SSH2_MSG_KEX_DH_GEX_REQUEST", nullptr);
        entry(ssh::kMsgUserAuthRequest, L"SSH2_MSG_USERAUTH_REQUEST", nullptr);
        entry(ssh::kMsgUserAuthFailure, L"SSH2_MSG_USERAUTH_FAILURE", nullptr);
        entry(ssh::kMsgUserAuthSuccess, L"SSH2_MSG_USERAUTH_SUCCESS", nullptr);
        entry(ssh::kMsgUserAuthBanner, L"SSH2_MSG_USERAUTH_BANNER", nullptr);
        entry(ssh::kMsgUserAuthInfoResponse, L"SSH2_MSG_USERAUTH_INFO_RESPONSE", nullptr);
        entry(ssh::kMsgGlobalRequest, L"SSH2_MSG_GLOBAL_REQUEST", &D::cmdGlobalRequest);
        entry(ssh::kMsgRequestSuccess, L"SSH2_MSG_REQUEST_SUCCESS", nullptr);
        entry(ssh::kMsgRequestFailure, L"SSH2_MSG_REQUEST_FAILURE", nullptr);
        entry(ssh::kMsgChannelOpen, L"SSH2_MSG_CHANNEL_OPEN", nullptr);
        entry(ssh::kMsgChannelOpenConfirmation, L"SSH2_MSG_CHANNEL_OPEN_CONFIRMATION", nullptr);
        entry(ssh::kMsgChannelWindowAdjust, L"SSH2_MSG_CHANNEL_WINDOW_ADJUST", nullptr);
        entry(ssh::kMsgChannelData, L"SSH2_MSG_CHANNEL_DATA", nullptr);
        entry(ssh::kMsgChannelExtendedData, L"SSH2_MSG_CHANNEL_EXTENDED_DATA", nullptr);
        entry(ssh::kMsgChannelEof, L"SSH2_MSG_CHANNEL_EOF", nullptr);
        entry(ssh::kMsgChannelClose, L"SSH2_MSG_CHANNEL_CLOSE", nullptr);
        entry(ssh::kMsgChannelRequest, L"SSH2_MSG_CHANNEL_REQUEST", nullptr);
        entry(ssh::kMsgChannelSuccess, L"SSH2_MSG_CHANNEL_SUCCESS", nullptr);
        entry(ssh::kMsgChannelFailure, L"SSH2_MSG_CHANNEL_FAILURE", nullptr);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].empty())
                names[i] = std::to_wstring(i);
    }
};

const MessageTables& tables()
{
    static const MessageTables instance;
    return instance;
}

log4cxx::LoggerPtr dispatcherLogger()
{
    return log4cxx::XLogger::getLogger(L"server.user.ssh");
}

bool isKeyExchangeMessage(std::uint8_t number)
{
    return number == ssh::kMsgDisconnect || number == ssh::kMsgKexInit || number == ssh::kMsgNewKeys ||
           (number >= ssh::kMsgKexDhInit && number <= ssh::kMsgKexMethodLast);
}

// Service, user-authentication and connection-protocol requests (RFC 4250
// section 4.1.2) have no business before the client's first NEWKEYS: they
// would travel, passwords included, in the clear.
bool isRequestNeedingKeys(std::uint8_t number)
{
    return number == ssh::kMsgServiceRequest || number == ssh::kMsgServiceAccept ||
           (number >= ssh::kMsgUserAuthRequest && number <= 127);
}

// The strict key-exchange rules of the first exchange; true when the message
// ended the connection.
bool violatesStrictKex(CSshConnection* connection, std::uint8_t number)
{
    if (!connection->isStrictKex() || connection->state() != SshConnectionState::InitialKex)
        return false;
    if (!isKeyExchangeMessage(number)) {
        CSshProtocolDispatcher::disconnect(connection, ssh::kDisconnectKeyExchangeFailed,
                                           L"strict KEX violation: Message " + std::to_wstring(number) +
                                               L" not allowed before first NEWKEYS");
        return true;
    }
    if (connection->receiveSequence() == 0) {
        CSshProtocolDispatcher::disconnect(
            connection, ssh::kDisconnectKeyExchangeFailed,
            L"strict KEX violation: counter wrap - too many messages during key exchange");
        return true;
    }
    return false;
}

bool arrivesBeforeKeys(CSshConnection* connection, std::uint8_t number)
{
    if (connection->isSecure() || !isRequestNeedingKeys(number))
        return false;
    CSshProtocolDispatcher::disconnect(connection, ssh::kDisconnectKeyExchangeFailed,
                                       L"Message " + std::to_wstring(number) + L" (" +
                                           CSshProtocolDispatcher::messageName(number) +
                                           L") not allowed before first NEWKEYS");
    return true;
}

// The uint32 after the message number; 0 when the payload is shorter.
std::uint32_t leadingUint32(const SshPayloadPtr& payload)
{
    std::uint32_t value = 0;
    if (payload && CBuffer::getUint32(payload->bytes(), 1, value) == CBuffer::kFailed)
        value = 0;
    return value;
}

} // namespace

void CSshProtocolDispatcher::initTables()
{
    tables();
}

const std::wstring& CSshProtocolDispatcher::messageName(std::uint8_t number)
{
    return tables().names[number];
}

std::uint32_t CSshProtocolDispatcher::allocateChannelId()
{
    return g_nextChannelId.fetch_add(kChannelIdStep);
}

bool CSshProtocolDispatcher::handleRequest(CSshConnection* connection, const SshPayloadPtr& payload,
                                           CSshCommandResult& result)
{
    const std::uint8_t number = payload ? payload->getType() : 0;
    if (violatesStrictKex(connection, number) || arrivesBeforeKeys(connection, number))
        return false;
    const log4cxx::LoggerPtr logger = dispatcherLogger();
    if (number == 0) {
        XLOG_WARN(logger, L"SSH command out-of-range: (" << 0);
        return false;
    }
    const Handler handler = tables().handlers[number];
    if (handler == nullptr) {
        XLOG_WARN(logger, L"Unrecognized client command: (" << static_cast<unsigned>(number) << L") ");
        return false;
    }
    if (number == ssh::kMsgIgnore)
        return false;

    connection->setCommandState(kCommandExecuting);
    if (connection->hasFlag(SshConnectionFlag::kIgnoreNextPacket)) {
        XLOG_DEBUG(logger, L"Ignoring packet with message ID " << static_cast<unsigned>(number));
        connection->clearFlag(SshConnectionFlag::kIgnoreNextPacket);
    } else {
        handler(connection, payload, result);
    }
    connection->setCommandState(kCommandIdle);
    return true;
}

bool CSshProtocolDispatcher::sendPacket(CSshConnection* connection, CSshPacket& packet)
{
    const std::uint8_t number = packet.messageNumber();
    const bool sent = connection->sendNumberedPacket(messageName(number), packet);
    if (number == ssh::kMsgDisconnect) {
        XLOG_CONNECT(dispatcherLogger(), L"Closing connection. Reason code : " << leadingUint32(packet.payload()));
        connection->Close();
        connection->signalTermination();
    } else if (number == ssh::kMsgNewKeys && connection->isStrictKex()) {
        connection->setSendSequence(0);
        XLOG_DEBUG(dispatcherLogger(), L"strict KEX: reset send seq count");
    }
    return sent;
}

void CSshProtocolDispatcher::disconnect(CSshConnection* connection, std::uint32_t reasonCode,
                                        const std::wstring& description)
{
    XLOG_ERROR(dispatcherLogger(), description);
    CDisconnectMsg message(reasonCode, description);
    CSshPacket packet(message.getPayload());
    sendPacket(connection, packet);
}

bool CSshProtocolDispatcher::cmdDisconnect(CSshConnection*, const SshPayloadPtr& payload, CSshCommandResult&)
{
    CDisconnectMsg message;
    message.setPayload(payload);
    XLOG_CONNECT(dispatcherLogger(), L"Disconnect reason: " << message.description());
    return false;
}

bool CSshProtocolDispatcher::cmdIgnore(CSshConnection*, const SshPayloadPtr&, CSshCommandResult&)
{
    return true;
}

bool CSshProtocolDispatcher::cmdUnimplementedHandler(CSshConnection*, const SshPayloadPtr& payload,
                                                     CSshCommandResult&)
{
    XLOG_ERROR(dispatcherLogger(),
               L"Client sent unimplemented message type packet - Sequence: " << leadingUint32(payload));
    return true;
}

bool CSshProtocolDispatcher::cmdDebugRequest(CSshConnection*, const SshPayloadPtr& payload, CSshCommandResult&)
{
    CDebugMsg message;
    message.setPayload(payload);
    XLOG_INFO(dispatcherLogger(), L"SSH Debug Message: " << message.message());
    return true;
}

bool CSshProtocolDispatcher::cmdGlobalRequest(CSshConnection* connection, const SshPayloadPtr& payload,
                                              CSshCommandResult&)
{
    if (!payload || payload->empty() || payload->bytes().front() != ssh::kMsgGlobalRequest)
        return false;
    std::wstring name;
    bool wantReply = false;
    try {
        CSshPayloadReader reader(*payload);
        name = reader.readWString("Request Name");
        wantReply = reader.readBoolean("Want Reply");
    } catch (const std::out_of_range& error) {
        XLOG_ERROR(dispatcherLogger(), L"Global Request out_of_range : " << convert::Utf8ToWide(error.what()));
        return false;
    }
    XLOG_INFO(dispatcherLogger(), L"Global Request Message: " << name << L", Want Reply: " << (wantReply ? 1 : 0));
    if (wantReply) {
        CSshPacket failure(std::make_shared<CSshPayload>(CSshPayload::Bytes{ssh::kMsgRequestFailure}));
        sendPacket(connection, failure);
    }
    return true;
}
