#include "shared/SSH/SshConnection.h"

#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/SSH/SshCommandResult.h"
#include "shared/SSH/SshIdentification.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshProtocolDispatcher.h"

#include "platform/GatheredSend.h"
#include "platform/LastError.h"

#include <utility>

namespace {

constexpr int kStartFailed = 250;

log4cxx::LoggerPtr connectionLogger()
{
    return log4cxx::XLogger::getLogger(L"SshConnection");
}

} // namespace

CSshConnection::CSshConnection(CSshSettings settings, CSSLUtils::SshHostKeyMap hostKeys)
    : m_writer([this](const std::uint8_t* first, std::size_t firstLength, const std::uint8_t* second,
                      std::size_t secondLength) { return sendRaw(first, firstLength, second, secondLength); }),
      m_settings(std::move(settings)), m_hostKeys(std::move(hostKeys))
{
}

bool CSshConnection::sendRaw(const std::uint8_t* first, std::size_t firstLength, const std::uint8_t* second,
                             std::size_t secondLength)
{
    return platform::sendGathered(getHandle(), {first, firstLength}, {second, secondLength},
                                  [this] { return isTerminating(); });
}

bool CSshConnection::initSession()
{
    onConnectionStart();
    m_state = SshConnectionState::Started;
    m_flags = 0;
    setProtocol(LISTENER_SFTP);
    if (m_settings.ignoreWindowSize)
        setFlag(SshConnectionFlag::kIgnoreWindowSize);
    if (m_settings.requireStrictKex)
        setFlag(SshConnectionFlag::kStrictKexRequired);
    return m_kex.prepareServer(m_settings, m_hostKeys);
}

void CSshConnection::resetSession()
{
    resetState();
    m_reader.reset();
    m_posted.clear();
}

int CSshConnection::Start(std::int32_t)
{
    const log4cxx::LoggerPtr logger = connectionLogger();
    int result = 0;
    if (!SendWelcomeMsg()) {
        XLOG_ERROR(logger, L"Error: Unable to send welcome message - Terminating connection");
        result = kStartFailed;
    } else if (!DispatchEvents()) {
        XLOG_ERROR(logger, L"Event loop error: Terminating connection");
        result = kStartFailed;
    }
    XLOG_CONNECT(logger, L"Connection terminated");
    return result;
}

bool CSshConnection::SendWelcomeMsg()
{
    const std::string line = m_kex.serverIdentification + "\r\n";
    const bool sent = sendRaw(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), nullptr, 0);
    if (!sent) {
        const log4cxx::LoggerPtr logger = connectionLogger();
        XLOG_ERROR(logger, L"Unable to send server protocol identification string");
        XLOG_SUGGEST(logger, L"Check that a firewall is not blocking connections");
    }
    m_state = SshConnectionState::IdentSent;
    return sent;
}

bool CSshConnection::ReceiveData()
{
    char buffer[kReceiveChunk];
    const int received = Receive(buffer, sizeof buffer);
    if (received <= 0) {
        OnClose(received == 0 ? 0 : platform::getLastError());
        return false;
    }
    return processReceivedData(reinterpret_cast<const std::uint8_t*>(buffer), received);
}

bool CSshConnection::takeIdentification()
{
    const log4cxx::LoggerPtr logger = connectionLogger();
    std::string line;
    const SshStatus status = m_reader.readVersion(line);
    if (status == SshStatus::Failed) {
        const std::wstring guess = ssh::guessClientProtocol(line).first;
        if (ssh::isPrintableLine(line)) {
            XLOG_ERROR(logger, L"Connection is not an SSH 2.0 connection " << guess << L": " << convert::Utf8ToWide(line));
        } else {
            XLOG_ERROR(logger, L"Connection is not an SSH 2.0 connection " << guess);
            XLOG_DEBUG(logger, L"Client provided the following identification string: "
                                   << convert::Utf8ToWide(base64Encode(line)));
        }
        OnClose(platform::getLastError());
        return false;
    }
    if (status != SshStatus::Complete)
        return true;
    m_kex.clientIdentification = line;
    const std::wstring software = convert::Utf8ToWide(line);
    {
        // Guards m_meta: the server's connection lists show the client software.
        Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
        m_meta.setClientText(software);
    }
    XLOG_INFO(logger, L"Client Identification: " << software);
    sendServerKexInit();
    return true;
}

void CSshConnection::sendServerKexInit()
{
    CSshPacket packet(m_kex.serverKexInit->getPayload());
    sendNumberedPacket(L"SSH2_MSG_KEXINIT", packet);
    m_state = SshConnectionState::KexInitSent;
}

void CSshConnection::endOnBadPacket()
{
    // The write keys are intact: tell the client why before closing.
    const std::uint32_t reason = m_reader.failureReason() == ssh::kDisconnectMacError
                                     ? ssh::kDisconnectMacError
                                     : ssh::kDisconnectProtocolError;
    CSshProtocolDispatcher::disconnect(this, reason,
                                       reason == ssh::kDisconnectMacError ? L"Corrupted MAC on input"
                                                                          : L"Bad packet: invalid length or padding");
}

bool CSshConnection::processReceivedData(const std::uint8_t* bytes, int length)
{
    if (length <= 0) {
        OnClose(length == 0 ? 0 : platform::getLastError());
        return false;
    }
    m_reader.append(bytes, static_cast<std::size_t>(length));
    if (!m_reader.identificationReceived() && (!takeIdentification() || !m_reader.identificationReceived()))
        return !isTerminating();

    SshStatus status = SshStatus::Incomplete;
    while (!isTerminating()) {
        m_kex.readCrypto.sequence = m_kex.receiveSequence;
        CSshPacket packet;
        status = m_reader.read(m_kex.readCrypto, packet);
        if (status != SshStatus::Complete)
            break;
        ++m_kex.receiveSequence;
        CSshCommandResult result;
        CSshProtocolDispatcher::handleRequest(this, packet.payload(), result);
    }
    if (status == SshStatus::Failed) {
        endOnBadPacket();
        return false;
    }
    if (isTerminating())
        return false;
    processPostedMessage();
    return true;
}

bool CSshConnection::writePacket(const std::wstring& messageName, const CSshPacket& packet, std::uint32_t sequence)
{
    m_kex.writeCrypto.sequence = sequence;
    CSshPacket framed = packet;
    return m_writer.sendPacket(messageName, m_kex.writeCrypto, framed);
}

bool CSshConnection::sendNumberedPacket(const std::wstring& messageName, const CSshPacket& packet)
{
    const std::uint32_t sequence = m_kex.sendSequence++;
    const bool sent = writePacket(messageName, packet, sequence);
    setLastActivity(clockNow());
    return sent;
}

void CSshConnection::processPostedMessage()
{
    if (m_posted.empty())
        return;
    CSshPacket packet = std::move(m_posted.front());
    m_posted.pop_front();
    CSshCommandResult result;
    CSshProtocolDispatcher::handleRequest(this, packet.payload(), result);
}

bool CSshConnection::onIdle()
{
    processPostedMessage();
    return true;
}

void CSshConnection::OnClose(unsigned long error)
{
    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"SshConnection");
    if (error != 0)
        XLOG_CONNECT(logger, L"Closing connection: " << getErrorText(static_cast<DWORD>(error)));
    else
        XLOG_CONNECT(logger, L"The client closed the connection");
    Close();
    signalTermination();
}

void CSshConnection::setCommandState(std::int32_t state)
{
    // Guards m_meta: the server's connection lists read the command state.
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    m_meta.setCommandState(state);
}
